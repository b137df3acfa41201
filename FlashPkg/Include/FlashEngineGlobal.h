/** @file
  The flash engine's global state: one statically allocated area that lives
  as long as the driver. Every part of the engine and its runtime library
  reads and writes its records through gFlash.

  The definition lives in FlashPkg/Universal/wFlash/wFlashInit.cpp (target
  wFlashSec_code), which wFlashSec and any test of engine code link.
**/
#ifndef FLASHPKG_FLASH_ENGINE_GLOBAL_H_
#define FLASHPKG_FLASH_ENGINE_GLOBAL_H_

#include <Uefi.h>
#include <Protocol/SimpleFileSystem.h>
#include <Protocol/FlashEngineLookup.h>

//
// Working directory store: 127 characters plus the terminator.
//
#define WFLASH_WORKING_DIRECTORY_CHARS 128
//
// Work buffers kept for the driver's lifetime.
//
#define WFLASH_NEW_IMAGE_BUFFER_SIZE 0x8000000u
#define WFLASH_EC_IMAGE_BUFFER_SIZE 0x200000u
//
// Customer identifier until the firmware's support query reports the platform's value.
//
#define WFLASH_DEFAULT_CUSTOMER_ID 0x1F19
#define WFLASH_CUSTOMER_ID_1C3D 0x1C3D
#define WFLASH_CUSTOMER_ID_1B62 0x1B62
#define WFLASH_CUSTOMER_ID_1A57 0x1A57
#define WFLASH_CUSTOMER_ID_1E4A 0x1E4A
//
// Platform-information buffers exchanged with the firmware.
//
#define WFLASH_PLATFORM_INFO_BUFFERS 4
#define WFLASH_PLATFORM_INFO_BUFFER_SIZE 0x200

/// Header of a block carried in the driver image (little-endian).
#pragma pack(push, 1)
typedef struct {
  CHAR8 Tag[16];    ///< ASCII, no terminator
  UINT32 BlockSize; ///< header included, padded to 16
  UINT32 DataSize;
  // UINT8 Data[DataSize];
} WFLASH_EMBEDDED_BLOCK;
#pragma pack(pop)
static_assert(sizeof(WFLASH_EMBEDDED_BLOCK) == 24, "embedded block header is 24 bytes");

/// Slots of the embedded block table, in tag order.
typedef enum {
  WFlashBlockBiosImage = 0,
  WFlashBlockIniImage,
  WFlashBlockEcImage,
  WFlashBlockMeImage,
  WFlashBlockIshImage,
  WFlashBlockPdtImage,
  WFlashBlockOemId,
  WFlashBlockPfatHeader,
  WFlashBlockPfatCertificate,
  WFlashBlockCount
} WFLASH_BLOCK_SLOT;

/// Status-report hook of the firmware (optional).
typedef struct _WFLASH_STATUS_REPORT_PROTOCOL WFLASH_STATUS_REPORT_PROTOCOL;
typedef VOID(EFIAPI *WFLASH_STATUS_REPORT)(IN UINT32 Code, IN UINT8 Value);
struct _WFLASH_STATUS_REPORT_PROTOCOL {
  UINT64 Revision;
  WFLASH_STATUS_REPORT Report;
};

/// Update-display hook of the firmware (optional).
typedef VOID(EFIAPI *WFLASH_SHOW_PROGRESS)(IN UINT8 Value);
typedef struct {
  WFLASH_SHOW_PROGRESS ShowProgress;
  EFI_GUID DisplayType;
} WFLASH_UPDATE_DISPLAY_PROTOCOL;
static_assert(OFFSET_OF(WFLASH_UPDATE_DISPLAY_PROTOCOL, DisplayType) == 8, "display type at byte 8");

/// What the front-end hands over.
typedef struct {
  EFI_HANDLE ImageHandle;
  CHAR16 WorkingDirectory[WFLASH_WORKING_DIRECTORY_CHARS];
  UINT32 Argc;
  CHAR16 **Argv;
  FLASH_ENGINE_SHELL_EXECUTE Execute;
  FLASH_ENGINE_SHELL_OPEN_FILE OpenFile;
  EFI_FILE_PROTOCOL *Root; ///< volume root, opened on first use and kept
} WFLASH_BINDING;

// Options, settings and configuration records; the platform switch record.
#include "FlashOptionRecords.h"

/// What the firmware reports about the platform (filled before an update).
typedef struct {
  UINT32 Reserved;
} WFLASH_PLATFORM_INFO;

/// Firmware call parameters; the call layer keeps its session state next to them.
typedef struct {
  UINT8 SwSmiValue;
  UINT16 CommandPort;
} WFLASH_FIRMWARE_CALL;

/// Log file of the run.
typedef struct {
  BOOLEAN Open;
  BOOLEAN WriteEnable;
  UINT8 Level;
  EFI_FILE_PROTOCOL *File;
  EFI_FILE_PROTOCOL *Directory;
  CHAR16 Path[256];
} WFLASH_LOG;

/// Progress displays.
typedef struct {
  BOOLEAN Started;
  UINT8 LastPercent;
  UINT32 Cells;
  INT32 AddressColumn;
  INT32 AddressRow;
  INT32 BarColumn;
  INT32 BarRow;
  UINT32 Base;
  UINT32 Total;
  UINT32 ReadCalls;
  INT32 ReadColumn;
  INT32 ReadRow;
  UINT8 LastTextPercent;
  BOOLEAN BiosRegionOnly;
  UINT32 BiosRegionStart;
} WFLASH_PROGRESS;

typedef struct {
  WFLASH_BINDING Binding;
  WFLASH_OPTIONS Options;
  WFLASH_SETTINGS Settings;
  WFLASH_CONFIG Config;
  WFLASH_PLATFORM_INFO Current;
  WFLASH_PLATFORM_INFO New;
  WFLASH_PLATFORM_SWITCH PlatformSwitch; ///< switches the platform query reports
  UINT8 PlatformInfoBuffer[WFLASH_PLATFORM_INFO_BUFFERS][WFLASH_PLATFORM_INFO_BUFFER_SIZE];

  WFLASH_EMBEDDED_BLOCK *Blocks[WFlashBlockCount]; ///< header inside the loaded image, or the empty block
  UINT32 EmbeddedTotal;                            ///< block sizes of the embedded area
  UINT8 *EmbeddedImage;                            ///< firmware image data (block + 24)
  UINT32 EmbeddedLength; ///< the embedded area from EmbeddedImage on: EmbeddedTotal, cut at the image's end

  UINT8 *m_pbyNewBiosImage; ///< 128 MiB
  UINT8 *m_pbyEcImage;      ///< 2 MiB
  UINT8 *ImageWork;         ///< further image work buffer
  CHAR8 *IniText;           ///< configuration text
  UINT32 IniLength;         ///< length of the configuration text
  UINT32 IniCapacity;       ///< bytes allocated for IniText
  BOOLEAN IniLoaded;        ///< a configuration file was loaded in this run

  WFLASH_FIRMWARE_CALL Smi;
  BOOLEAN KvoProcessor;
  WFLASH_STATUS_REPORT_PROTOCOL *StatusReport;
  WFLASH_UPDATE_DISPLAY_PROTOCOL *UpdateDisplay;
  BOOLEAN Hosted;
  BOOLEAN SettingsInitialized;

  WFLASH_LOG Log;
  WFLASH_PROGRESS Progress;
} WFLASH_GLOBAL;

extern WFLASH_GLOBAL gFlash;

#endif
