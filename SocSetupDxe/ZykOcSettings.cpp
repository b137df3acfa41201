/** @file
  Overclocking settings: which part this is (package, enabled cores, fuse
  pattern, power value), the modes it offers, and the help text of "OC Mode"
  that describes them.
**/
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/HiiString.h>

#include "SocSetupDxe.h"
#include "ZykSetupOptionTable.h"

STATIC EFI_GUID mRegisterAccessGuid = ZYK_REGISTER_ACCESS_GUID;
// Standard HII string protocol GUID, kept as a non-const copy for LocateProtocol.
STATIC EFI_GUID mHiiStringGuid = EFI_HII_STRING_PROTOCOL_GUID;

// All three registers are read through the register-access service at segment 0.
#define ZYK_PACKAGE_REGISTER 0x0005D258u
#define ZYK_CORE_FUSE_REGISTER 0x0005D25Cu
#define ZYK_POWER_REGISTER 0x0005D378u
// When the CPUID package field equals ZYK_PACKAGE_WITH_ALTERNATE and this bit of the package
// register is set, the part is matched as package ZYK_PACKAGE_ALTERNATE.
#define ZYK_PACKAGE_ALTERNATE_BIT 30
#define ZYK_PACKAGE_WITH_ALTERNATE 1
#define ZYK_PACKAGE_ALTERNATE 7

// String id that ZykSetOcHelp overwrites with the built help text.
#define ZYK_OC_MODE_HELP_STRING 64
// 2048 bytes hold 1024 CHAR16, terminator included.
#define ZYK_OC_HELP_BYTES 2048
#define ZYK_OC_HELP_CHARACTERS 1024
// OcMode value that closes each mode list.
#define ZYK_OC_MODE_END 0xFF
// Values written to the Custom Pstate0 byte when the OC Mode byte matches a listed mode.
#define ZYK_PSTATE_CUSTOM 1
#define ZYK_PSTATE_AUTO 2

// Matching uses OcMode. Every listed entry has a nonzero FrequencyId, so any match picks
// ZYK_PSTATE_CUSTOM.
typedef struct {
  UINT8 OcMode;
  UINT8 CoreSetting;
  UINT8 FrequencyId;
  UINT8 DivisorId;
  UINT8 VoltageId;
} ZYK_OC_MODE;
static_assert(sizeof(ZYK_OC_MODE) == 5, "mode list entry");

// A part is matched on all four of Package, Cores, Nibbles and Power; Help is the start of the OC
// Mode help text.
typedef struct {
  UINT8 Package;
  UINT8 Cores;
  UINT8 Nibbles;
  UINT8 Pad;
  UINT32 Power;
  CONST ZYK_OC_MODE *Modes;
  CONST CHAR16 *Help;
} ZYK_OC_PART;

// Modes 1 to 4, the choices "OC Mode" offers besides Normal (0): Normal has no entry, so it leaves
// "Custom Pstate0" as the user set it.
STATIC CONST ZYK_OC_MODE mEightCoreModes[] = {{1, 8, 0x8C, 0x08, 0x30},
                                              {2, 8, 0x96, 0x08, 0x2C},
                                              {3, 8, 0xA0, 0x08, 0x28},
                                              {4, 8, 0xAA, 0x08, 0x24},
                                              {ZYK_OC_MODE_END, 0, 0, 0, 0}};
STATIC CONST ZYK_OC_MODE mSixCoreModes[] = {{1, 6, 0x8C, 0x08, 0x32},
                                            {2, 6, 0x96, 0x08, 0x2E},
                                            {3, 6, 0xA0, 0x08, 0x2A},
                                            {4, 6, 0xAA, 0x08, 0x26},
                                            {ZYK_OC_MODE_END, 0, 0, 0, 0}};
STATIC CONST ZYK_OC_MODE mFourCoreModes[] = {{1, 4, 0x82, 0x08, 0x34},
                                             {2, 4, 0x8C, 0x08, 0x30},
                                             {3, 4, 0x96, 0x08, 0x2C},
                                             {4, 4, 0xA0, 0x08, 0x28},
                                             {ZYK_OC_MODE_END, 0, 0, 0, 0}};

// Searched in order up to the row whose Modes is NULL. Example: package 0, fuse byte 0x00 (8
// cores, 2 nibbles) and power 0x41 pick the first row; fuse byte 0xF0 gives 4 cores and 1 nibble.
STATIC CONST ZYK_OC_PART mOcParts[] = {
    {0, 8, 2, 0, 0x41, mEightCoreModes, u"Eight-core desktop part: modes 1 to 4 raise all cores in steps.\r\n"},
    {0, 6, 2, 0, 0x41, mSixCoreModes, u"Six-core desktop part: modes 1 to 4 raise all cores in steps.\r\n"},
    {1, 4, 1, 0, 0x23, mFourCoreModes, u"Four-core mobile part: modes 1 to 4 raise all cores in steps.\r\n"},
    {7, 8, 2, 0, 0x2D, mEightCoreModes, u"Eight-core embedded part: modes 1 to 4 raise all cores in steps.\r\n"},
    {7, 4, 1, 0, 0x19, mFourCoreModes, u"Four-core embedded part: modes 1 to 4 raise all cores in steps.\r\n"},
    {0, 0, 0, 0, 0, NULL, NULL},
};

/// Mode list of this processor, once identified.
STATIC CONST ZYK_OC_MODE *mOcModes;

// Clears the lowest set bit on each pass, so 0xC0 counts 2.
STATIC UINT32 ZykBitCount8(IN UINT8 Value) {
  UINT32 Count = 0;
  for (; Value != 0; Value &= (UINT8)(Value - 1)) {
    Count++;
  }
  return Count;
}

/** The overclocking warning the "Custom Core Pstates" page shows. **/
STATIC CONST CHAR16 *ZykOcWarning(VOID) {
  for (const ZYK_SETUP_TEXT &Text : mZykSetupTexts) {
    // The first text on form 0x700E supplies the warning; its Prompt indexes mZykSetupStrings.
    if (Text.FormId == 0x700E) {
      return mZykSetupStrings[Text.Prompt];
    }
  }
  // Empty when no such text exists, so the help is just the part's own text.
  return u"";
}

/** Put Text as string 64 in every language of the page except the x-UEFI ones. **/
STATIC VOID ZykSetOcHelp(IN EFI_HII_HANDLE HiiHandle, IN CONST CHAR16 *Text) {
  EFI_HII_STRING_PROTOCOL *Strings;
  CHAR8 *Languages;
  CHAR8 *Language;
  CHAR8 *Next;
  UINTN Size;

  if (HiiHandle == NULL || EFI_ERROR(gBS->LocateProtocol(&mHiiStringGuid, NULL, (VOID **)&Strings))) {
    return;
  }
  Size = 0;
  // A NULL buffer with a size of 0 asks for the needed size. Any answer other than
  // EFI_BUFFER_TOO_SMALL ends the update.
  if (Strings->GetLanguages(Strings, HiiHandle, NULL, &Size) != EFI_BUFFER_TOO_SMALL) {
    return;
  }
  // One extra zeroed byte guarantees that the list ends in a NUL.
  Languages = (CHAR8 *)AllocateZeroPool(Size + 1);
  if (Languages == NULL) {
    return;
  }
  if (!EFI_ERROR(Strings->GetLanguages(Strings, HiiHandle, Languages, &Size))) {
    for (Language = Languages; *Language != 0; Language = Next) {
      // Splits the semicolon-separated list in place: each ';' becomes a NUL and Next moves past
      // it. Example: "en-US;x-UEFI-ns" sets the string for en-US only.
      for (Next = Language; *Next != 0 && *Next != ';'; Next++) {
      }
      if (*Next == ';') {
        *Next++ = 0;
      }
      // Any language starting with x-UEFI is skipped; SetString results are ignored.
      if (AsciiStrnCmp(Language, "x-UEFI", 6) != 0) {
        Strings->SetString(Strings, HiiHandle, ZYK_OC_MODE_HELP_STRING, Language, (EFI_STRING)Text, NULL);
      }
    }
  }
  FreePool(Languages);
}

/** Identify the part once per boot; returns its row, or NULL. **/
STATIC CONST ZYK_OC_PART *ZykIdentifyPart(IN ZYK_REGISTER_ACCESS *Registers) {
  UINT32 Ebx;
  UINT32 Value;
  UINT8 Package;
  UINT8 Fuses;
  UINT8 Cores;
  UINT8 Nibbles;
  UINT32 Power;

  // Package comes from bits 31 to 28 of EBX for CPUID 0x80000001.
  AsmCpuid(0x80000001, NULL, &Ebx, NULL, NULL);
  Package = (UINT8)(Ebx >> 28);
  if (Package == ZYK_PACKAGE_WITH_ALTERNATE) {
    Value = 0;
    // The read status is not checked, so the preset 0 stands if the read fails.
    Registers->Read32(Registers, 0, ZYK_PACKAGE_REGISTER, &Value);
    if ((Value & (1u << ZYK_PACKAGE_ALTERNATE_BIT)) != 0) {
      Package = ZYK_PACKAGE_ALTERNATE;
    }
  }
  Value = 0;
  Registers->Read32(Registers, 0, ZYK_CORE_FUSE_REGISTER, &Value);
  Fuses = (UINT8)Value;
  // Each set bit of the fuse byte takes one off 8; for example, 0xC0 gives 6.
  Cores = (UINT8)(8 - ZykBitCount8(Fuses));
  // Counts the nibbles of the fuse byte that are not 0x0F: 0xF0 gives 1, and 0x00 gives 2.
  Nibbles = (UINT8)(((Fuses & 0x0F) != 0x0F ? 1 : 0) + ((Fuses >> 4) != 0x0F ? 1 : 0));
  Value = 0;
  Registers->Read32(Registers, 0, ZYK_POWER_REGISTER, &Value);
  // Bits 8 to 1 of the power register.
  Power = (Value >> 1) & 0xFF;
  for (CONST ZYK_OC_PART *Part = mOcParts; Part->Modes != NULL; Part++) {
    if (Part->Package == Package && Part->Cores == Cores && Part->Nibbles == Nibbles && Part->Power == Power) {
      return Part;
    }
  }
  return NULL;
}

EFI_STATUS ZykUpdateOcSettings(IN OUT UINT8 *Buffer, IN EFI_HII_HANDLE HiiHandle) {
  ZYK_REGISTER_ACCESS *Registers;
  CONST ZYK_OC_PART *Part;
  CHAR16 *Help;

  // Identification is retried until it succeeds. With no service or no matching part, the call
  // returns success, leaves Buffer unchanged and tries again next time.
  if (mOcModes == NULL) {
    if (EFI_ERROR(gBS->LocateProtocol(&mRegisterAccessGuid, NULL, (VOID **)&Registers))) {
      return EFI_SUCCESS;
    }
    Part = ZykIdentifyPart(Registers);
    if (Part == NULL) {
      return EFI_SUCCESS;
    }
    mOcModes = Part->Modes;
    // The help is built only on the call that identifies the part. If this allocation fails, the
    // help string keeps its old text for the rest of the boot.
    Help = (CHAR16 *)AllocateZeroPool(ZYK_OC_HELP_BYTES);
    if (Help != NULL) {
      StrnCatS(Help, ZYK_OC_HELP_CHARACTERS, Part->Help, ZYK_OC_HELP_CHARACTERS - 1);
      // The warning gets only the room left: 1023 characters minus the text already copied.
      StrnCatS(Help, ZYK_OC_HELP_CHARACTERS, ZykOcWarning(), ZYK_OC_HELP_CHARACTERS - 1 - StrLen(Help));
      ZykSetOcHelp(HiiHandle, Help);
      FreePool(Help);
    }
  }
  // Only a listed mode changes the byte.
  for (CONST ZYK_OC_MODE *Mode = mOcModes; Mode->OcMode != ZYK_OC_MODE_END; Mode++) {
    if (Mode->OcMode == Buffer[ZYK_OFFSET_OC_MODE]) {
      Buffer[ZYK_OFFSET_CUSTOM_PSTATE0] = Mode->FrequencyId != 0 ? ZYK_PSTATE_CUSTOM : ZYK_PSTATE_AUTO;
      break;
    }
  }
  return EFI_SUCCESS;
}
