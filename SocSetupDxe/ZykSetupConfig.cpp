/** @file
  The configuration-access protocol the form browser talks to: reading the
  page's storage, saving it, and the interactive questions.
**/
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "SocSetupDxe.h"

/// Suffix that asks for the whole storage block.
#define ZYK_WHOLE_BLOCK_FORMAT u"%s&OFFSET=0&WIDTH=%016LX"
/// Characters the suffix adds at most, its terminator included.
#define ZYK_WHOLE_BLOCK_CHARACTERS 33

// ZykFillCustomPstate0 reads the MSR only when the P-state 0 choice equals ZYK_PSTATE_CUSTOM.
// Choosing ZYK_SATA_AUTO on the SATA controller question forces the SATA mode byte to
// ZYK_SATA_MODE_AHCI.
#define ZYK_PSTATE0_DEFINITION_MSR 0xC0010064
#define ZYK_PSTATE_CUSTOM 1
#define ZYK_SATA_AUTO 0x0F
#define ZYK_SATA_MODE_AHCI 2

/** Request for the whole block behind Prefix, in a pool buffer; NULL without memory. **/
STATIC EFI_STRING ZykWholeBlockRequest(IN CONST CHAR16 *Prefix) {
  // The size covers the prefix, the 32 suffix characters and a terminator: "&OFFSET=0&WIDTH=" is
  // 16 characters and %016LX adds 16 digits. A 10-character prefix needs (10 + 33) * 2 = 86 bytes.
  UINTN Size = (StrLen(Prefix) + ZYK_WHOLE_BLOCK_CHARACTERS) * sizeof(CHAR16);
  EFI_STRING Request = (EFI_STRING)AllocateZeroPool(Size);

  if (Request != NULL) {
    UnicodeSPrint(Request, Size, ZYK_WHOLE_BLOCK_FORMAT, Prefix, (UINT64)ZYK_SETUP_VARIABLE_SIZE);
  }
  return Request;
}

/** The stored variable when it has the right size, else the default record; then the platform bytes. **/
STATIC VOID ZykRefreshConfiguration(IN OUT UINT8 *Buffer) {
  UINTN Size = ZYK_SETUP_VARIABLE_SIZE;

  // Size goes in as the buffer length and comes back as the stored length. A missing variable, one
  // larger than the buffer, or one of another length all fall back to the default record.
  if (EFI_ERROR(gRT->GetVariable((CHAR16 *)ZYK_SETUP_VARIABLE_NAME, &gZykSetupVariableGuid, NULL, &Size, Buffer)) ||
      Size != ZYK_SETUP_VARIABLE_SIZE) {
    ZykFillDefaultRecord(Buffer);
  }
  // This runs on both paths, so the processor byte and the platform value always come from the
  // running board, not from what was stored.
  ZykApplyPlatform(Buffer);
}

EFI_STATUS EFIAPI ZykExtractConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Request,
                                   OUT EFI_STRING *Progress, OUT EFI_STRING *Results) {
  ZYK_SETUP_PRIVATE *Private;
  EFI_STRING ConfigRequest;
  EFI_STRING Allocated;
  EFI_STRING Header;
  CONST CHAR16 *Path;
  BOOLEAN HasOffset;
  EFI_STATUS Status;

  if (Progress == NULL || Results == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Request;
  // The storage is re-read from the variable on every call, so the browser receives stored values
  // rather than edits it has not saved.
  Private = ZYK_SETUP_PRIVATE_FROM_THIS(This);
  ZykRefreshConfiguration(Private->Configuration);

  ConfigRequest = Request;
  Allocated = NULL;
  HasOffset = TRUE;
  // A NULL request asks for the whole storage. A header is built from the GUID, the name and the
  // driver handle, and the whole-block suffix is appended to it.
  if (Request == NULL) {
    Header = HiiConstructConfigHdr(&gZykSetupVariableGuid, ZYK_SETUP_VARIABLE_NAME, Private->DriverHandle);
    if (Header != NULL) {
      Allocated = ZykWholeBlockRequest(Header);
      FreePool(Header);
      if (Allocated == NULL) {
        return EFI_OUT_OF_RESOURCES;
      }
      ConfigRequest = Allocated;
    }
  } else {
    // A request for any other storage is refused before anything is allocated.
    if (!HiiIsConfigHdrMatch(Request, &gZykSetupVariableGuid, ZYK_SETUP_VARIABLE_NAME)) {
      return EFI_NOT_FOUND;
    }
    // Without OFFSET the request must carry PATH. A PATH with no later "&" is header only, so it
    // is widened to the whole block; a PATH followed by other fields is passed on unchanged.
    HasOffset = StrStr(Request, u"OFFSET") != NULL;
    if (!HasOffset) {
      Path = StrStr(Request, u"PATH");
      if (Path == NULL) {
        return EFI_INVALID_PARAMETER;
      }
      if (StrStr(Path, u"&") == NULL) {
        Allocated = ZykWholeBlockRequest(Request);
        if (Allocated == NULL) {
          return EFI_OUT_OF_RESOURCES;
        }
        ConfigRequest = Allocated;
      }
    }
  }

  // BlockToConfig turns the refreshed buffer into name-value text for the fields ConfigRequest
  // names. It allocates Results and moves Progress.
  Status = Private->HiiConfigRouting->BlockToConfig(Private->HiiConfigRouting, ConfigRequest, Private->Configuration,
                                                    ZYK_SETUP_VARIABLE_SIZE, Results, Progress);
  if (Allocated != NULL) {
    FreePool(Allocated);
  }
  // Each case that allocated a copy (a NULL request or a header-only PATH) has Progress rewritten
  // here, so Progress never points into the freed copy. With no OFFSET, Progress lands on
  // Request's terminator, which marks the whole request as consumed.
  if (Request == NULL) {
    *Progress = NULL;
  } else if (!HasOffset) {
    *Progress = Request + StrLen(Request);
  }
  return Status;
}

EFI_STATUS EFIAPI ZykRouteConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Configuration,
                                 OUT EFI_STRING *Progress) {
  ZYK_SETUP_PRIVATE *Private;
  UINTN Size;
  EFI_STATUS Status;

  if (Configuration == NULL || Progress == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Configuration;
  // Progress stays at the start of the string when the header names another storage.
  if (!HiiIsConfigHdrMatch(Configuration, &gZykSetupVariableGuid, ZYK_SETUP_VARIABLE_NAME)) {
    return EFI_NOT_FOUND;
  }
  Private = ZYK_SETUP_PRIVATE_FROM_THIS(This);
  // ConfigToBlock writes each field into the cached configuration at its offset, and Size gives it
  // the buffer length.
  Size = ZYK_SETUP_VARIABLE_SIZE;
  Status = Private->HiiConfigRouting->ConfigToBlock(Private->HiiConfigRouting, Configuration, Private->Configuration,
                                                    &Size, Progress);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The variable is written before the tokens are pushed. If SetVariable fails, the configuration
  // block is left as it was, but the edited cache keeps the new values.
  Status = ZykWriteSetupVariable(Private->Configuration);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The tokens come from the buffer that was just saved, so the configuration block follows the
  // variable.
  ZykWriteConfigBlockTokens(Private->Configuration, ZykLocateConfigBlockService());
  return Status;
}

/** "Custom" P-state 0: show the frequency and voltage it runs at now. **/
STATIC VOID ZykFillCustomPstate0(IN OUT UINT8 *Buffer, IN UINT8 Chosen) {
  UINT64 Definition;
  UINT32 Divisor;

  // Only the custom choice (value 1) reads the MSR. Other choices leave the frequency and VID
  // bytes as they are.
  if (Chosen != ZYK_PSTATE_CUSTOM) {
    return;
  }
  Definition = AsmReadMsr64(ZYK_PSTATE0_DEFINITION_MSR);
  // The divisor is bits 8..13 and the multiplier is bits 0..7. The frequency is multiplier * 200 /
  // divisor, so 0x64 with divisor 8 gives 100 * 200 / 8 = 2500.
  Divisor = (UINT32)(Definition >> 8) & 0x3F;
  // A definition without a divisor has no frequency to show.
  ZykWriteValue(Buffer, ZYK_OFFSET_PSTATE0_FREQ, 4, Divisor == 0 ? 0 : ((UINT32)(Definition & 0xFF) * 200) / Divisor);
  // The cast keeps bits 14..21 of the definition as the VID byte.
  Buffer[ZYK_OFFSET_PSTATE0_VID] = (UINT8)(Definition >> 14);
}

STATIC EFI_STATUS ZykDispatch(IN ZYK_SETUP_PRIVATE *Private, IN EFI_BROWSER_ACTION Action,
                              IN EFI_QUESTION_ID QuestionId, IN CONST EFI_IFR_TYPE_VALUE *Value) {
  UINT8 *Buffer = Private->Configuration;
  // CHANGING and CHANGED take the same paths below.
  BOOLEAN Change = Action == EFI_BROWSER_ACTION_CHANGING || Action == EFI_BROWSER_ACTION_CHANGED;

  // Defaults go only into the browser's copy. ZykCallback pushes them back, and nothing is written
  // to the variable here.
  if (Action == EFI_BROWSER_ACTION_DEFAULT_STANDARD) {
    ZykLoadDefaults(Buffer);
    return EFI_SUCCESS;
  }
  // This status also decides whether ZykCallback writes the buffer back to the browser.
  if (Action == EFI_BROWSER_ACTION_RETRIEVE) {
    return ZykUpdateOcSettings(Buffer, Private->HiiHandle);
  }
  // At CHANGING a firmware browser still holds the old value; the one chosen comes in Value. It is only
  // judged: written into the storage here, the browser would see no change left to save.
  if (Change && QuestionId == ZYK_QUESTION_OC_MODE) {
    UINT8 Stored = Buffer[ZYK_OFFSET_OC_MODE];
    EFI_STATUS Status;
    Buffer[ZYK_OFFSET_OC_MODE] = Value->u8;
    Status = ZykUpdateOcSettings(Buffer, Private->HiiHandle);
    Buffer[ZYK_OFFSET_OC_MODE] = Stored;
    return Status;
  }
  if (Change && QuestionId == ZYK_QUESTION_CUSTOM_PSTATE0) {
    // Value->u8 carries the new choice, because at CHANGING the buffer may still hold the old one.
    ZykFillCustomPstate0(Buffer, Value->u8);
  } else if (Change && QuestionId == ZYK_QUESTION_SATA_CONTROLLER) {
    // Choosing Auto (0x0F) for the controller forces SATA mode to AHCI (2). Other choices leave
    // the mode as set.
    if (Value->u8 == ZYK_SATA_AUTO) {
      Buffer[ZYK_OFFSET_SATA_MODE] = ZYK_SATA_MODE_AHCI;
    }
  }
  // FORM_OPEN and all other questions end here with success, so the browser data is written back
  // unchanged.
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ZykCallback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN EFI_BROWSER_ACTION Action,
                              IN EFI_QUESTION_ID QuestionId, IN UINT8 Type, IN OUT EFI_IFR_TYPE_VALUE *Value,
                              OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  ZYK_SETUP_PRIVATE *Private;
  EFI_STATUS Status;

  // Any other action is ignored with success before any argument is checked.
  if (Action != EFI_BROWSER_ACTION_CHANGING && Action != EFI_BROWSER_ACTION_CHANGED &&
      Action != EFI_BROWSER_ACTION_RETRIEVE && Action != EFI_BROWSER_ACTION_FORM_OPEN &&
      Action != EFI_BROWSER_ACTION_DEFAULT_STANDARD) {
    return EFI_SUCCESS;
  }
  if (Value == NULL || ActionRequest == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // A string question whose string id is 0 is refused.
  if (Type == EFI_IFR_TYPE_STRING && Value->string == 0) {
    return EFI_INVALID_PARAMETER;
  }
  Private = ZYK_SETUP_PRIVATE_FROM_THIS(This);
  // The browser's uncommitted copy replaces the cache first, so each handler works on what the
  // user currently sees. If that copy cannot be read, nothing is dispatched.
  if (!HiiGetBrowserData(&gZykSetupVariableGuid, ZYK_SETUP_VARIABLE_NAME, ZYK_SETUP_VARIABLE_SIZE,
                         Private->Configuration)) {
    return EFI_NOT_FOUND;
  }
  Status = ZykDispatch(Private, Action, QuestionId, Value);
  // The buffer goes back to the browser only when the handler succeeded. A failed RETRIEVE or OC
  // check leaves the browser's data as it was.
  if (!EFI_ERROR(Status)) {
    HiiSetBrowserData(&gZykSetupVariableGuid, ZYK_SETUP_VARIABLE_NAME, ZYK_SETUP_VARIABLE_SIZE, Private->Configuration,
                      NULL);
  }
  return Status;
}
