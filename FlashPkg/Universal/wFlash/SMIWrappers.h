/** @file
  Tool-level firmware wrappers: retries, interpretation of the replies and
  the tool's messages around the raw Qelsa calls.
**/
#ifndef FLASHPKG_SMI_WRAPPERS_H_
#define FLASHPKG_SMI_WRAPPERS_H_

#include <Uefi.h>
#include <QelsaFunctions.h>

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
  the configured stall between two calls (none after the last).

  @return The last status.
**/
typedef UINT32(EFIAPI *SMI_RAW_CALL)(IN VOID *Context);
UINT32 EFIAPI SmiCallWithRetry(IN SMI_RAW_CALL Call, IN VOID *Context);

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

/** Forget what the identify and platform calls reported. **/
VOID EFIAPI SMI_ResetState(VOID);

#endif
