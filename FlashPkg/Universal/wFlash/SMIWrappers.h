/** @file
  Tool-level firmware wrappers: retries, interpretation of the replies and
  the tool's messages around the raw Qelsa calls.
**/
#ifndef FLASHPKG_SMI_WRAPPERS_H_
#define FLASHPKG_SMI_WRAPPERS_H_

#include <Uefi.h>
#include <QelsaFunctions.h>
#include "RomMap.h"

/// SMI_IsSupport results.
#define SMI_SUPPORTED 1
#define SMI_NOT_SUPPORTED (-3)

/// Oldest interface version that asks for the AT-p decision.
#define SMI_ATP_MIN_VERSION 0x1805

/// What SMI_IsSupport reports to its caller (packed, in this order).
#pragma pack(push, 1)
typedef struct {
  UINT8 Reserved; ///< not written
  UINT8 Ah;
  UINT8 Ch;
  UINT8 Cl;
  UINT8 Data[3];     ///< data bytes 0 to 2
  UINT32 Value1;     ///< data bytes 3 to 6
  UINT32 Value2;     ///< data bytes 7 to 10
  UINT16 CustomerId; ///< data bytes 11 and 12
  UINT32 FilterLength;
  UINT64 Filter; ///< address of the filter copy, 0 when absent
} SMI_IDENTIFY_RECORD;
#pragma pack(pop)
static_assert(OFFSET_OF(SMI_IDENTIFY_RECORD, Value1) == 7, "first value at 7");
static_assert(OFFSET_OF(SMI_IDENTIFY_RECORD, CustomerId) == 15, "customer identifier at 15");
static_assert(sizeof(SMI_IDENTIFY_RECORD) == 29, "identify record is 29 bytes");

/// The power record: AC present, battery present, battery limit, battery charge.
typedef struct {
  UINT8 AcPresent;
  UINT8 BatteryPresent;
  UINT8 BatteryLimit;
  UINT8 BatteryCharge;
} SMI_POWER_RECORD;

/**
  Call Function until it returns 0, at most the configured retry count, with
  the configured stall between two calls (none after the last). A retry
  count of 0 still makes the call once.

  @return The last status.
**/
typedef UINT32(EFIAPI *SMI_RAW_CALL)(IN VOID *Context);
UINT32 EFIAPI SmiCallWithRetry(IN SMI_RAW_CALL Call, IN VOID *Context);

/// The status of a loop that made no call.
#define SMI_STATUS_NOT_CALLED 0xFFu
#define SMI_RETRY_MAX_ANSWERS 2

/// How one retry loop differs from the common one.
typedef struct {
  BOOLEAN ZeroMakesNoCall;               ///< a retry count of 0 makes no call (SMI_STATUS_NOT_CALLED) rather than one
  BOOLEAN NoStall;                       ///< repeat at once rather than stall the retry delay between tries
  UINT32 Answers[SMI_RETRY_MAX_ANSWERS]; ///< besides success, statuses that end the tries (0: none)
} SMI_RETRY_RULE;

/** SmiCallWithRetry under Rule. @return The last status. **/
UINT32 EFIAPI SmiCallWithRule(IN SMI_RAW_CALL Call, IN VOID *Context, IN CONST SMI_RETRY_RULE *Rule);

/**
  Ask the firmware whether it supports the tool (10h), keep the version,
  the power record, the customer identifier and the command filter.

  @retval SMI_SUPPORTED      Supported.
  @retval SMI_NOT_SUPPORTED  Refused, too old, or refused by the AT-p decision.
**/
INT32 EFIAPI SMI_IsSupport(OUT SMI_IDENTIFY_RECORD *Record);

/** The AT-p decision (1Ch): TRUE when flashing may go on. **/
BOOLEAN EFIAPI SMI_IsATpSupport(VOID);

/** TRUE when the last AT-p decision found AT-p in force. **/
BOOLEAN EFIAPI SMI_IsATpInForce(VOID);

/** The power record of the last identify call, with the configured battery limit. **/
SMI_POWER_RECORD EFIAPI GetPowerStatus(VOID);

/** The command filter of the last identify call, or NULL. **/
CONST UINT8 *EFIAPI SMI_GetCommandFilter(OUT UINT32 *Length);

/** The interface version of the last identify call (CH << 8 | CL). **/
UINT16 EFIAPI SMI_GetQelsaVersion(VOID);

/**
  Platform information (11h) into the current platform record.

  @retval FALSE  The call failed after every retry.
**/
BOOLEAN EFIAPI SMI_GetPlatformInfo(VOID);

/** The switches of the last successful 11h call (all clear before one). **/
CONST Z4K_PLATFORM_SWITCHES *EFIAPI SMI_GetPlatformSwitches(VOID);

/** The platform-information record SMI_GetPlatformInfo filled. **/
CONST Z4K_PLATFORM_INFO_RECORD *EFIAPI SMI_GetCurrentPlatformRecord(VOID);

/** Platform information for the main flow; TRUE when it is known. **/
BOOLEAN EFIAPI InitGetPlatformInfo(VOID);

/** OEM/ODM words to the firmware (19h). TRUE unless the status is non-zero and not 0xEF. **/
BOOLEAN EFIAPI SMI_OEMODMCustomization(VOID);

/** 54h: number of ROMs and the current one (no retry). **/
BOOLEAN EFIAPI SMI_Z4KGetBiosRomIdx(OUT UINT8 *Count, OUT UINT8 *Current);
/** 54h: select ROM Index (no retry). **/
BOOLEAN EFIAPI SMI_Z4KSetBiosRomIdx(IN UINT8 Index);

/** Record a failed 32h call. **/
VOID EFIAPI SMI_SetLastError(IN UINT8 Function, IN UINT8 Status);
/**
  "Error: QELSA %02Xh failed. (Ret: 0x%02X)" from the last-error record.

  @retval FALSE  No error recorded.
**/
BOOLEAN EFIAPI SMI_GetLastErrorText(OUT CHAR16 *Text, IN UINTN TextChars, IN BOOLEAN Clear);

//
// Flash part, model check, PFAT and OEM extra data, OEM secure flash,
// conditional data, OEM information and the 32h update.
//

/// Bytes of one 1Bh chunk and of one 42h piece.
#define SMI_MODEL_CHECK_CHUNK 4096u
#define SMI_EXTRA_DATA_PIECE 0x10000u
/// 41h data types and actions the tool uses.
#define SMI_41H_TYPE_PFAT 0x58u
#define SMI_41H_TYPE_PFAT_RESULT 0x5Au
#define SMI_41H_ACTION_QUERY 0xFFu
/// 42h data type of every piece but the last.
#define SMI_42H_TYPE_MORE 0xEFu
/// Most conditional data one 45h request carries.
#define SMI_45H_MAX_DATA 256u
/// 32h function types.
#define SMI_32H_TYPE_NATIVE_ME 0u
#define SMI_32H_TYPE_PERCENTAGE 1u
#define SMI_32H_TYPE_LIMIT 10u
/// 32h chunk when the firmware reported no command buffer.
#define SMI_32H_DEFAULT_CHUNK 131008u
#define SMI_32H_FIELD_BYTES 16u

/// What SMI_OemSecureFlash reports (five bytes, in this order).
typedef struct {
  UINT8 Action; ///< for the shut-down that follows
  UINT8 ImageValid;
  UINT8 Continue; ///< go on with the normal flash when validation failed
  UINT8 Completed;
  UINT8 FeatureFail; ///< the image does not fit the hardware configuration
} SMI_OEM_SECURE_RESULT;
static_assert(sizeof(SMI_OEM_SECURE_RESULT) == 5, "OEM secure flash result is five bytes");

/**
  Flash part information (13h): ROM size, nominal block size and the block
  table from the ROM base, all blocks writable.

  @retval FALSE  The call failed after every retry, or the table is too small.
**/
BOOLEAN EFIAPI SMI_GetFlashPartInfo(OUT UINT32 *RomSize, OUT UINT32 *BlockSize, OUT FlashBlockTable *Table);

/**
  Let the firmware judge the image when the tool's model check is off (1Bh):
  the EC part first when an EC update is requested, then the BIOS part at the
  addresses of the flash block table, in 4 KiB chunks until the firmware answers.

  @retval TRUE   The firmware answered 0 or 0xEF.
  @retval FALSE  EC-only update, another status, or every chunk sent without an answer.
**/
BOOLEAN EFIAPI SMI_SkipModelCheckVerify(IN UINT32 RomSize, IN UINT32 EcSize, IN CONST UINT8 *Image,
                                        IN CONST UINT8 *EcImage);

/** TRUE unless the 41h PFAT query answers 0xEF. **/
BOOLEAN EFIAPI IsPfatSupport(VOID);

/**
  41h exchange of the PFAT path: the firmware must report room for
  RequestSize bytes; Value receives the 64-bit value of the reply when given.

  @retval FALSE  The call failed or the reply is unusable (message printed).
**/
BOOLEAN EFIAPI SMI_PfatDataComm(IN UINT8 Type, IN UINT8 Action, IN UINT32 RequestSize, OUT UINT64 *Value OPTIONAL);

/** 41h: Reply receives the 52 bytes of the answer. **/
BOOLEAN EFIAPI SMI_OemExtraDataComm(IN UINT8 Type, IN UINT8 Action, IN UINT32 Argument,
                                    OUT UINT8 Reply[QELSA_41H_REPLY_SIZE]);

/** 42h: one piece of extra data. TRUE on status 0. **/
BOOLEAN EFIAPI SMI_OemExtraDataWrite(IN UINT8 Offset, IN UINT8 Type, IN CONST UINT8 *Data, IN UINT32 Size);

/**
  4Ch with the image at Address split into 64 KiB slots; Flags and EcxLow as
  the firmware returned them. FuncOemSecureFlash traces a failure,
  FuncOemSecureFlashNoErrorOutput stays silent.

  @return The last status.
**/
UINT32 EFIAPI FuncOemSecureFlash(IN UINT64 Address, IN UINT32 Size, IN UINT32 Action, OUT UINT8 *Flags,
                                 OUT UINT8 *EcxLow);
UINT32 EFIAPI FuncOemSecureFlashNoErrorOutput(IN UINT64 Address, IN UINT32 Size, IN UINT32 Action, OUT UINT8 *Flags,
                                              OUT UINT8 *EcxLow);

/**
  4Ch with the image, its answer as the five-byte result.

  @retval FALSE  The call failed after every retry.
**/
BOOLEAN EFIAPI SMI_OemSecureFlash(IN CONST UINT8 *Image, IN UINT32 Size, IN UINT32 Action,
                                  OUT SMI_OEM_SECURE_RESULT *Result);

/** 4Ch platform probe: TRUE when it answers; the platform is then OEM-secure. **/
BOOLEAN EFIAPI IsOemSecurePlatformCheck(IN UINT32 Size);

/** 46h: the OEM text ("$BBO") into the current platform record. **/
BOOLEAN EFIAPI SMI_GetOem1InformationExtending(VOID);

/**
  Conditional data (45h). Result is written only when the firmware answered.

  @retval TRUE   Answered, or the call kept failing (no result then).
  @retval FALSE  Bad format or length, or a malformed reply.
**/
BOOLEAN EFIAPI SMI_CheckCondData(IN UINT8 Type, IN UINT8 Format, IN UINT16 Length, IN CONST UINT8 *Data,
                                 OUT UINT8 *Result, OUT BOOLEAN *Answered OPTIONAL);

/**
  One 32h call: header with the type (below 10), the total size and the two
  optional 16-byte fields, then Length bytes of Chunk. Reply receives the
  13-byte answer when given.
**/
BOOLEAN EFIAPI FuncUpdateQelsa32h(IN UINT32 Type, IN UINT32 TotalSize, IN UINT32 Length, IN CONST UINT8 *Chunk OPTIONAL,
                                  IN CONST UINT8 *Field1 OPTIONAL, IN CONST UINT8 *Field2 OPTIONAL,
                                  OUT UINT8 *Reply OPTIONAL);

/** The whole of Data through 32h in command-buffer-sized chunks; a failure is kept as the last error. **/
BOOLEAN EFIAPI FuncSendQelsa32h(IN UINT32 Type, IN CONST UINT8 *Data, IN UINT32 Size);
BOOLEAN EFIAPI SMI_WriteIntelNativeMe(IN CONST UINT8 *Data, IN UINT32 Size);
BOOLEAN EFIAPI SMI_WriteQelsa32h(IN UINT32 Type, IN CONST UINT8 *Data, IN UINT32 Size);
/** The update percentage (32h type 1), asked again while the update is still running. **/
BOOLEAN EFIAPI SMI_QueryUpdatePercentage(OUT UINT8 *Percentage);

/** Forget what the identify and platform calls reported. **/
VOID EFIAPI SMI_ResetState(VOID);

#endif
