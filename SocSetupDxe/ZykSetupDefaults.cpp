/** @file
  The "KvoSetup" variable: its default record, the processor-dependent byte,
  the platform value, and the checks made at every boot.
**/
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/PiPcd.h>

#include "SocSetupDxe.h"
#include "ZykSetupOptionTable.h"

// The configuration-access code shares this GUID for the variable and for the HII header.
EFI_GUID gZykSetupVariableGuid = ZYK_SETUP_VARIABLE_GUID;

STATIC EFI_GUID mDefaultsRequestGuid = ZYK_DEFAULTS_REQUEST_GUID;
STATIC EFI_GUID mPcdProtocolGuid = EFI_PCD_PROTOCOL_GUID;
// This is the token space of the PCD read for the platform value, together with
// ZYK_PLATFORM_VALUE_TOKEN.
STATIC CONST EFI_GUID mPlatformTokenSpace = {
    0x7788adf0, 0x9788, 0x4a3f, {0x83, 0xfa, 0xcb, 0x51, 0x2e, 0x7c, 0xf8, 0xdd}};
#define ZYK_PLATFORM_VALUE_TOKEN 0x0100000F

// Both codes are reported, in this order, when the defaults-request protocol cannot be located.
#define ZYK_ASSERT_NO_DEFAULTS_REQUEST 0x20390128u
#define ZYK_ASSERT_DEFAULTS_REQUEST_FAILED 0x20390162u

/// Rows of the processor table: which processors get which program code.
typedef struct {
  // Family is compared with base plus extended family from CPUID 0x80000001 EAX. ExtendedModel is
  // compared with EAX bits 16..19, Model with bits 4..7, Stepping with bits 0..3 and Package with
  // EBX bits 28..31.
  UINT16 Family;
  UINT8 ExtendedModel;
  UINT8 Model;
  UINT8 Stepping;
  UINT8 Package;
  UINT8 Result;
  // Pad keeps each row at the 8 bytes the static_assert checks.
  UINT8 Pad;
} ZYK_PROCESSOR_ROW;
static_assert(sizeof(ZYK_PROCESSOR_ROW) == 8, "processor table row");

// ZYK_ANY is the wildcard for byte fields and ZYK_ANY_FAMILY for the 16-bit family. A row whose
// Result is ZYK_PROCESSOR_END stops the search, so the all-wildcard last row never matches.
#define ZYK_ANY 0x78
#define ZYK_ANY_FAMILY 0x0078
#define ZYK_PROCESSOR_END 0xFE

// Rows are tried in order and the first match wins. Family 0x17 with extended model 9 yields 0 for
// model 8 and 1 for model 0.
STATIC CONST ZYK_PROCESSOR_ROW mProcessorTable[] = {
    {0x17, 9, 8, ZYK_ANY, ZYK_ANY, 0, 0},
    {0x17, 9, 0, ZYK_ANY, ZYK_ANY, 1, 0},
    {ZYK_ANY_FAMILY, ZYK_ANY, ZYK_ANY, ZYK_ANY, ZYK_ANY, ZYK_PROCESSOR_END, 0},
};

/// The PCD protocol, kept once found.
STATIC EFI_PCD_PROTOCOL *mPcd;

// Bytes are assembled low byte first: 0xB8 then 0x0B at width 2 give 0x0BB8.
UINT32 ZykReadValue(IN CONST UINT8 *Buffer, IN UINTN Offset, IN UINTN Width) {
  UINT32 Value = 0;
  for (UINTN Index = 0; Index < Width; Index++) {
    Value |= (UINT32)Buffer[Offset + Index] << (8 * Index);
  }
  return Value;
}

// This is the inverse of ZykReadValue: 3000 (0xBB8) at width 4 is stored as B8 0B 00 00.
VOID ZykWriteValue(OUT UINT8 *Buffer, IN UINTN Offset, IN UINTN Width, IN UINT32 Value) {
  for (UINTN Index = 0; Index < Width; Index++) {
    Buffer[Offset + Index] = (UINT8)(Value >> (8 * Index));
  }
}

// The header is written before the option rows, so a row at a header offset would take precedence.
// Bytes that no row covers stay zero.
VOID ZykFillDefaultRecord(OUT UINT8 *Buffer) {
  ZYK_SETUP_HEADER *Header = (ZYK_SETUP_HEADER *)Buffer;

  ZeroMem(Buffer, ZYK_SETUP_VARIABLE_SIZE);
  Header->Revision = ZYK_SETUP_REVISION;
  Header->DataSize = ZYK_SETUP_DATA_SIZE;
  Header->ConfigHash = ZYK_SETUP_DEFAULT_HASH;
  for (const ZYK_SETUP_OPTION &Option : mZykSetupOptions) {
    ZykWriteValue(Buffer, Option.Offset, Option.Width, Option.Default);
  }
}

STATIC BOOLEAN ZykFieldMatches(IN UINT32 Field, IN UINT32 Actual, IN UINT32 Any) {
  return Field == Any || Field == Actual;
}

/** Store the program code of this processor, when the table knows it. **/
STATIC VOID ZykApplyProcessorTable(IN OUT UINT8 *Buffer) {
  UINT32 Eax;
  UINT32 Ebx;
  UINT32 Family;

  AsmCpuid(0x80000001, &Eax, &Ebx, NULL, NULL);
  // Family is base plus extended family, so a base of 0xF and an extended value of 0x8 give 0x17.
  Family = ((Eax >> 8) & 0xF) + ((Eax >> 20) & 0xFF);
  for (const ZYK_PROCESSOR_ROW &Row : mProcessorTable) {
    // With no earlier match, the loop ends here and ProcessorProgram keeps its previous value.
    if (Row.Result == ZYK_PROCESSOR_END) {
      break;
    }
    if (ZykFieldMatches(Row.Family, Family, ZYK_ANY_FAMILY) &&
        ZykFieldMatches(Row.ExtendedModel, (Eax >> 16) & 0xF, ZYK_ANY) &&
        ZykFieldMatches(Row.Model, (Eax >> 4) & 0xF, ZYK_ANY) && ZykFieldMatches(Row.Stepping, Eax & 0xF, ZYK_ANY) &&
        ZykFieldMatches(Row.Package, Ebx >> 28, ZYK_ANY)) {
      ((ZYK_SETUP_HEADER *)Buffer)->ProcessorProgram = Row.Result;
      return;
    }
  }
}

VOID ZykApplyPlatform(IN OUT UINT8 *Buffer) {
  ZykApplyProcessorTable(Buffer);
  // LocateProtocol runs only while mPcd is NULL. On failure mPcd is cleared, so the value below
  // becomes 0 and the lookup is retried on the next call.
  if (mPcd == NULL && EFI_ERROR(gBS->LocateProtocol(&mPcdProtocolGuid, NULL, (VOID **)&mPcd))) {
    mPcd = NULL;
  }
  ((ZYK_SETUP_HEADER *)Buffer)->PlatformValue =
      mPcd != NULL ? mPcd->Get16(&mPlatformTokenSpace, ZYK_PLATFORM_VALUE_TOKEN) : 0;
}

// The processor table and the PCD are applied after the default record, so they override defaults
// at the same bytes.
VOID ZykLoadDefaults(OUT UINT8 *Buffer) {
  ZykFillDefaultRecord(Buffer);
  ZykApplyPlatform(Buffer);
}

EFI_STATUS ZykWriteSetupVariable(IN CONST UINT8 *Buffer) {
  return gRT->SetVariable((CHAR16 *)ZYK_SETUP_VARIABLE_NAME, &gZykSetupVariableGuid, ZYK_SETUP_VARIABLE_ATTRIBUTES,
                          ZYK_SETUP_VARIABLE_SIZE, (VOID *)Buffer);
}

EFI_STATUS ZykCheckDefaultsRequest(IN ZYK_SETUP_PRIVATE *Private) {
  ZYK_CONFIG_BLOCK_SERVICE *Service;
  ZYK_DEFAULTS_REQUEST *Request;
  UINT8 Flag;
  UINT32 Hash;
  BOOLEAN Requested;
  EFI_STATUS Status;

  // Hash stays 0 when there is no configuration block service.
  Hash = 0;
  Service = ZykLocateConfigBlockService();
  if (Service != NULL) {
    Flag = 0;
    Service->Get32(Service, &Flag, ZYK_HASH_TOKEN, &Hash);
  }
  Status = gBS->LocateProtocol(&mDefaultsRequestGuid, NULL, (VOID **)&Request);
  // Without the defaults-request protocol, both assertion codes are reported, the locate status is
  // returned, and nothing is loaded.
  if (EFI_ERROR(Status)) {
    ZykAssertionReport(ZYK_ASSERT_NO_DEFAULTS_REQUEST);
    ZykAssertionReport(ZYK_ASSERT_DEFAULTS_REQUEST_FAILED);
    return Status;
  }
  Requested = FALSE;
  Status = Request->Requested(Request, &Requested);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Defaults are applied when the protocol reports a request or when the hash token equals
  // ZYK_CONFIG_BLOCK_RESET_MARK. Otherwise the cache and the variable are left untouched.
  if (!Requested && Hash != ZYK_CONFIG_BLOCK_RESET_MARK) {
    return EFI_SUCCESS;
  }
  // Defaults replace the driver's cached configuration as well as the variable.
  ZykLoadDefaults(Private->Configuration);
  return ZykWriteSetupVariable(Private->Configuration);
}

/** Defaults, a push to the configuration block, and a fresh variable. **/
STATIC VOID ZykReplaceWithDefaults(IN OUT UINT8 *Buffer) {
  // The order is fixed: defaults go into Buffer first, then the configuration block is synced from
  // them, then the variable is written.
  ZykLoadDefaults(Buffer);
  ZykSyncConfigBlock(Buffer);
  ZykWriteSetupVariable(Buffer);
}

VOID ZykValidateSetupVariable(IN OUT UINT8 *Buffer) {
  UINTN Size;
  UINT8 *Defaults;
  UINT32 DataSize;
  EFI_STATUS Status;

  Size = 0;
  // This is a zero-size probe. Only EFI_BUFFER_TOO_SMALL with exactly the expected size counts as
  // usable; a missing variable or any other size is replaced by defaults.
  Status = gRT->GetVariable((CHAR16 *)ZYK_SETUP_VARIABLE_NAME, &gZykSetupVariableGuid, NULL, &Size, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL || Size != ZYK_SETUP_VARIABLE_SIZE) {
    ZykReplaceWithDefaults(Buffer);
    return;
  }
  Status = gRT->GetVariable((CHAR16 *)ZYK_SETUP_VARIABLE_NAME, &gZykSetupVariableGuid, NULL, &Size, Buffer);
  if (EFI_ERROR(Status)) {
    ZykReplaceWithDefaults(Buffer);
    return;
  }
  Defaults = (UINT8 *)AllocateZeroPool(ZYK_SETUP_VARIABLE_SIZE);
  // Without memory for the comparison record, the stored data is synced as read, with no revision
  // check.
  if (Defaults == NULL) {
    ZykSyncConfigBlock(Buffer);
    return;
  }
  ZykFillDefaultRecord(Defaults);
  // On the same revision, the stored bytes are kept as they are and only synced.
  if (((ZYK_SETUP_HEADER *)Buffer)->Revision == ((ZYK_SETUP_HEADER *)Defaults)->Revision) {
    ZykSyncConfigBlock(Buffer);
  } else {
    // Another layout: keep what both layouts share, take defaults for the rest.
    DataSize = ((ZYK_SETUP_HEADER *)Buffer)->DataSize;
    // DataSize is clamped to the buffer, then the stored bytes from ZYK_SETUP_FIRST_OPTION up to
    // DataSize overlay the defaults. A DataSize at or below ZYK_SETUP_FIRST_OPTION keeps every
    // default, and the header always comes from the default record.
    if (DataSize > ZYK_SETUP_VARIABLE_SIZE) {
      DataSize = ZYK_SETUP_VARIABLE_SIZE;
    }
    if (DataSize > ZYK_SETUP_FIRST_OPTION) {
      CopyMem(Defaults + ZYK_SETUP_FIRST_OPTION, Buffer + ZYK_SETUP_FIRST_OPTION, DataSize - ZYK_SETUP_FIRST_OPTION);
    }
    // The merged record replaces Buffer, then the block is synced and the variable is rewritten in
    // the new layout.
    CopyMem(Buffer, Defaults, ZYK_SETUP_VARIABLE_SIZE);
    ZykSyncConfigBlock(Buffer);
    ZykWriteSetupVariable(Buffer);
  }
  FreePool(Defaults);
}

EFI_STATUS EFIAPI ZykLoadDefaultsProtocol(VOID) {
  UINT8 *Buffer;
  EFI_STATUS Status;

  // The defaults are built in a separate buffer, so the driver's cached configuration is not
  // touched.
  Buffer = (UINT8 *)AllocateZeroPool(ZYK_SETUP_VARIABLE_SIZE);
  if (Buffer == NULL) {
    return EFI_SUCCESS;
  }
  ZykLoadDefaults(Buffer);
  Status = ZykWriteSetupVariable(Buffer);
  FreePool(Buffer);
  return Status;
}
