/** @file
  The processor setup page driver: private data, the platform services it
  calls and the operations its parts share.
**/
#ifndef SOC_SETUP_DXE_H_
#define SOC_SETUP_DXE_H_

#include <Uefi.h>
#include <Protocol/HiiConfigAccess.h>
#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiString.h>

#include "ZykSetupOptions.h"

// Stored in the 64-bit Signature field when the driver entry allocates the private data. BASE_CR
// below never checks it.
#define ZYK_SETUP_PRIVATE_SIGNATURE SIGNATURE_32('Z', 'Y', 'K', 'D')

// One per driver instance. It is zero-allocated by the entry point and freed together with its
// Configuration buffer; ConfigAccess is embedded so it can be mapped back to this structure.
typedef struct {
  UINT64 Signature;
  // Handle on which the device path, configuration access and defaults protocols are installed. It
  // starts NULL, so the install creates a new handle.
  EFI_HANDLE DriverHandle;
  // Package list returned by HiiAddPackages. ReadyToBoot sets it to NULL once it removes the
  // packages, so the removal and uninstall run only once.
  EFI_HII_HANDLE HiiHandle;
  // ZYK_SETUP_VARIABLE_SIZE bytes, zeroed at allocation, then filled by the defaults check and
  // validation before the page is published.
  UINT8 *Configuration;
  EFI_HII_DATABASE_PROTOCOL *HiiDatabase;
  EFI_HII_STRING_PROTOCOL *HiiString;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *HiiConfigRouting;
  // Its three function pointers are set before the protocol is installed.
  EFI_HII_CONFIG_ACCESS_PROTOCOL ConfigAccess;
} ZYK_SETUP_PRIVATE;

// Recovers the private data from a ConfigAccess pointer by subtracting the member's offset. It is
// only valid for a pointer to the ConfigAccess inside a ZYK_SETUP_PRIVATE.
#define ZYK_SETUP_PRIVATE_FROM_THIS(This) BASE_CR(This, ZYK_SETUP_PRIVATE, ConfigAccess)

/// The one-function protocol other firmware resets the variable with.
#define ZYK_SETUP_DEFAULTS_PROTOCOL_GUID                                                                               \
  {                                                                                                                    \
    0x05083736, 0xbcab, 0x4474, {                                                                                      \
      0x8d, 0xb8, 0xfe, 0xea, 0x00, 0x1c, 0x0e, 0x53                                                                   \
    }                                                                                                                  \
  }

// Takes no arguments. The driver publishes ZykLoadDefaultsProtocol through it.
typedef EFI_STATUS(EFIAPI *ZYK_SETUP_LOAD_DEFAULTS)(VOID);

typedef struct {
  ZYK_SETUP_LOAD_DEFAULTS LoadDefaults;
} ZYK_SETUP_DEFAULTS_PROTOCOL;

//
// The processor maker's configuration-block service: tokens with Boolean,
// 8-, 16- and 32-bit values, written at a level inside an acquire/release
// bracket. Only the members the page uses are named.
//
#define ZYK_CONFIG_BLOCK_SERVICE_GUID                                                                                  \
  {                                                                                                                    \
    0x7189e04e, 0x6284, 0x4953, {                                                                                      \
      0xa5, 0x43, 0xa3, 0x1f, 0x89, 0xa1, 0xa7, 0xbf                                                                   \
    }                                                                                                                  \
  }

// Forward declaration, so each entry type can take the service pointer as This.
typedef struct _ZYK_CONFIG_BLOCK_SERVICE ZYK_CONFIG_BLOCK_SERVICE;

typedef EFI_STATUS(EFIAPI *ZYK_CONFIG_BLOCK_BRACKET)(IN ZYK_CONFIG_BLOCK_SERVICE *This);
typedef EFI_STATUS(EFIAPI *ZYK_CONFIG_BLOCK_SET_BOOLEAN)(IN ZYK_CONFIG_BLOCK_SERVICE *This, IN UINT8 Level,
                                                         IN UINT32 Token, IN BOOLEAN Value);
typedef EFI_STATUS(EFIAPI *ZYK_CONFIG_BLOCK_SET_8)(IN ZYK_CONFIG_BLOCK_SERVICE *This, IN UINT8 Level, IN UINT32 Token,
                                                   IN UINT8 Value);
typedef EFI_STATUS(EFIAPI *ZYK_CONFIG_BLOCK_SET_16)(IN ZYK_CONFIG_BLOCK_SERVICE *This, IN UINT8 Level, IN UINT32 Token,
                                                    IN UINT16 Value);
typedef EFI_STATUS(EFIAPI *ZYK_CONFIG_BLOCK_SET_32)(IN ZYK_CONFIG_BLOCK_SERVICE *This, IN UINT8 Level, IN UINT32 Token,
                                                    IN UINT32 Value);
// Unlike the setters it takes no level. Flag is passed in and out, and the sync code presets both
// Flag and Value to zero.
typedef EFI_STATUS(EFIAPI *ZYK_CONFIG_BLOCK_GET_32)(IN ZYK_CONFIG_BLOCK_SERVICE *This, IN OUT UINT8 *Flag,
                                                    IN UINT32 Token, OUT UINT32 *Value);
typedef EFI_STATUS(EFIAPI *ZYK_CONFIG_BLOCK_SET_LEVEL)(IN ZYK_CONFIG_BLOCK_SERVICE *This, IN UINT8 Level);

// Laid out by position: the Reserved slots only pad the named entries out to the offsets asserted
// below. Those offsets assume 8-byte pointers, so a build with 4-byte pointers fails the asserts.
struct _ZYK_CONFIG_BLOCK_SERVICE {
  VOID *Reserved0;
  // Called after all the writes and before Release.
  ZYK_CONFIG_BLOCK_BRACKET Commit; // 0x08
  VOID *Reserved1[10];
  // Opens the bracket; every token write is made between Acquire and Release.
  ZYK_CONFIG_BLOCK_BRACKET Acquire; // 0x60
  ZYK_CONFIG_BLOCK_BRACKET Release; // 0x68
  VOID *Reserved2;
  ZYK_CONFIG_BLOCK_SET_BOOLEAN SetBoolean; // 0x78
  VOID *Reserved3;
  ZYK_CONFIG_BLOCK_SET_8 Set8; // 0x88
  VOID *Reserved4;
  ZYK_CONFIG_BLOCK_SET_16 Set16; // 0x98
  ZYK_CONFIG_BLOCK_GET_32 Get32; // 0xA0
  ZYK_CONFIG_BLOCK_SET_32 Set32; // 0xA8
  VOID *Reserved5[2];
  // Called once after Acquire; each setter is also given the level.
  ZYK_CONFIG_BLOCK_SET_LEVEL SetLevel; // 0xC0
};
static_assert(__builtin_offsetof(ZYK_CONFIG_BLOCK_SERVICE, Commit) == 0x08, "service table");
static_assert(__builtin_offsetof(ZYK_CONFIG_BLOCK_SERVICE, Acquire) == 0x60, "service table");
static_assert(__builtin_offsetof(ZYK_CONFIG_BLOCK_SERVICE, Release) == 0x68, "service table");
static_assert(__builtin_offsetof(ZYK_CONFIG_BLOCK_SERVICE, SetBoolean) == 0x78, "service table");
static_assert(__builtin_offsetof(ZYK_CONFIG_BLOCK_SERVICE, Set8) == 0x88, "service table");
static_assert(__builtin_offsetof(ZYK_CONFIG_BLOCK_SERVICE, Set16) == 0x98, "service table");
static_assert(__builtin_offsetof(ZYK_CONFIG_BLOCK_SERVICE, Get32) == 0xA0, "service table");
static_assert(__builtin_offsetof(ZYK_CONFIG_BLOCK_SERVICE, Set32) == 0xA8, "service table");
static_assert(__builtin_offsetof(ZYK_CONFIG_BLOCK_SERVICE, SetLevel) == 0xC0, "service table");

/// The level every write of the page goes to.
#define ZYK_CONFIG_BLOCK_LEVEL 3

/// What a configuration block reset by other firmware leaves in the hash token ("RECV").
#define ZYK_CONFIG_BLOCK_RESET_MARK 0x56434552u

/// The defaults-request service: one query at position 0x08.
#define ZYK_DEFAULTS_REQUEST_GUID                                                                                      \
  {                                                                                                                    \
    0x0de50221, 0xfaaa, 0x45ba, {                                                                                      \
      0x90, 0xb9, 0x7b, 0xcc, 0x26, 0xec, 0x60, 0xcf                                                                   \
    }                                                                                                                  \
  }

typedef struct _ZYK_DEFAULTS_REQUEST ZYK_DEFAULTS_REQUEST;
typedef EFI_STATUS(EFIAPI *ZYK_DEFAULTS_REQUESTED)(IN ZYK_DEFAULTS_REQUEST *This, OUT BOOLEAN *Requested);
// Only Requested is named; Reserved keeps it at offset 0x08.
struct _ZYK_DEFAULTS_REQUEST {
  VOID *Reserved;
  ZYK_DEFAULTS_REQUESTED Requested;
};

/// The register-access service: a 32-bit register read at position 0x20.
#define ZYK_REGISTER_ACCESS_GUID                                                                                       \
  {                                                                                                                    \
    0x264272b3, 0x81d1, 0x453a, {                                                                                      \
      0x85, 0x03, 0x89, 0x89, 0xf4, 0x38, 0x2e, 0x68                                                                   \
    }                                                                                                                  \
  }

typedef struct _ZYK_REGISTER_ACCESS ZYK_REGISTER_ACCESS;
// The page passes segment 0 and presets Value, because the returned status is not checked.
typedef EFI_STATUS(EFIAPI *ZYK_REGISTER_READ32)(IN ZYK_REGISTER_ACCESS *This, IN UINTN Segment, IN UINT32 Address,
                                                OUT UINT32 *Value);
struct _ZYK_REGISTER_ACCESS {
  VOID *Reserved[4];
  // Four reserved pointers put this at 0x20, as checked below.
  ZYK_REGISTER_READ32 Read32;
};
static_assert(__builtin_offsetof(ZYK_REGISTER_ACCESS, Read32) == 0x20, "service table");

//
// Shared operations.
//
/** Fill Buffer with the default record. **/
VOID ZykFillDefaultRecord(OUT UINT8 *Buffer);
/** Default record, then the processor table and the platform value. **/
VOID ZykLoadDefaults(OUT UINT8 *Buffer);
/** Processor table and platform value, applied whenever the page is read. **/
VOID ZykApplyPlatform(IN OUT UINT8 *Buffer);
EFI_STATUS ZykWriteSetupVariable(IN CONST UINT8 *Buffer);
// Called by the entry point on the private data before validation. An error fails the entry and
// frees the private data.
EFI_STATUS ZykCheckDefaultsRequest(IN ZYK_SETUP_PRIVATE *Private);
// Run on Private->Configuration after the defaults check and before anything is installed.
VOID ZykValidateSetupVariable(IN OUT UINT8 *Buffer);
// The LoadDefaults entry of the defaults protocol that the driver installs.
EFI_STATUS EFIAPI ZykLoadDefaultsProtocol(VOID);

// Returns NULL when the service is not installed.
ZYK_CONFIG_BLOCK_SERVICE *ZykLocateConfigBlockService(VOID);
// Writes every admitted token inside one Acquire/Release bracket. Returns EFI_INVALID_PARAMETER on
// a NULL argument, Acquire's error if Acquire fails, and otherwise EFI_SUCCESS.
EFI_STATUS ZykWriteConfigBlockTokens(IN CONST UINT8 *Buffer, IN ZYK_CONFIG_BLOCK_SERVICE *Service);
// Covers every option token's value and the setup revision, but never the hash row itself. It
// never returns ZYK_CONFIG_BLOCK_RESET_MARK.
UINT32 ZykComputeSetupHash(IN CONST UINT8 *Buffer);
// Does nothing when the service is absent. Otherwise it updates the header's ConfigHash and
// rewrites the tokens, unless the block's stored hash already matches.
VOID ZykSyncConfigBlock(IN OUT UINT8 *Buffer);

// Returns EFI_SUCCESS on every path. The part is identified only on the first call that succeeds;
// each call then sets the Custom Pstate0 byte from the OC Mode byte.
EFI_STATUS ZykUpdateOcSettings(IN OUT UINT8 *Buffer, IN EFI_HII_HANDLE HiiHandle);

/** TRUE on the processors the page is built for. **/
BOOLEAN ZykSupportedProcessor(VOID);

/** Post an assertion code; returns only under a platform simulator. **/
VOID ZykAssertionReport(IN UINT32 Code);

// The three HII callbacks that the entry point stores in ConfigAccess before the install.
EFI_STATUS EFIAPI ZykExtractConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Request,
                                   OUT EFI_STRING *Progress, OUT EFI_STRING *Results);
EFI_STATUS EFIAPI ZykRouteConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Configuration,
                                 OUT EFI_STRING *Progress);
EFI_STATUS EFIAPI ZykCallback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN EFI_BROWSER_ACTION Action,
                              IN EFI_QUESTION_ID QuestionId, IN UINT8 Type, IN OUT EFI_IFR_TYPE_VALUE *Value,
                              OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest);

// Package-list GUID passed to HiiAddPackages.
extern EFI_GUID gZykSetupVariableGuid;

/** Read a little-endian option value of 1, 2 or 4 bytes. **/
UINT32 ZykReadValue(IN CONST UINT8 *Buffer, IN UINTN Offset, IN UINTN Width);
// Counterpart of ZykReadValue: stores Value at Offset in Width bytes.
VOID ZykWriteValue(OUT UINT8 *Buffer, IN UINTN Offset, IN UINTN Width, IN UINT32 Value);

#endif
