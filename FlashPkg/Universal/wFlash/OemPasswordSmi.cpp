/** @file
  The flash password: the vendor's second software SMI (class, sub-function
  and two values in, EAX, ECX and ESI back) and the password prompt. The
  engine never compares, logs or shows a password; it only hands it over.
**/
#include "OemPasswordSmi.h"
#include <FlashEngineGlobal.h>
#include <Library/BaseMemoryLib.h>
#include <Library/SoftwareSmiLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Z4KPrint.h>
#include "wFlashConsole.h"

namespace {

// The class goes into bits 8 to 15 of EAX: 0 for the admin query, 1 for the password calls.
CONST UINT8 kClassAdmin = 0;
CONST UINT8 kClassPassword = 1;
// Sub-functions are passed in EBX.
CONST UINT32 kSubInstalled = 0x00;
CONST UINT32 kSubCheck = 0x01;
CONST UINT32 kSubResult = 0x05;
CONST UINT32 kSubRequireAdmin = 0x80;
// Reply bits tested in EAX.
CONST UINT32 kEaxFailed = BIT0;
CONST UINT32 kEaxLocked = BIT1;
CONST UINT32 kEaxNoAdmin = BIT3;
// At most this many bytes go into the SMI buffer, one more than OEM_PASSWORD_MAX_CHARS.
CONST UINT32 kPasswordBytes = 64;
// The upper bound for AllocateMaxAddress, so that the buffer's address fits the 32-bit value
// passed in ESI.
CONST EFI_PHYSICAL_ADDRESS kBelow4G = 0xFFFFFFFFull;

struct OemSmiResult {
  UINT32 Eax;
  UINT32 Ecx;
  UINT32 Esi;
};

OemSmiResult OemSmi(UINT8 Class, UINT32 SubFunction, UINT32 ValueA, UINT32 ValueB) {
  UINT32 Registers[SmiRegCount];
  ZeroMem(Registers, sizeof(Registers));
  // Example: class 1 gives 0x534D0000 | 0x100 | 0x40 = 0x534D0140.
  Registers[SmiRegEax] = OEM_PASSWORD_SMI_SIGNATURE | ((UINT32)Class << 8) | OEM_PASSWORD_SMI_VALUE;
  Registers[SmiRegEbx] = SubFunction;
  Registers[SmiRegEsi] = ValueA;
  Registers[SmiRegEdi] = ValueB;
  // The same array carries the inputs and receives the registers after the SMI; the result is read
  // from it.
  SoftwareSmiTrigger(gFlash.Smi.CommandPort, Registers);
  return {Registers[SmiRegEax], Registers[SmiRegEcx], Registers[SmiRegEsi]};
}

/** Read a masked line and narrow it; the wide copy is wiped. **/
VOID ReadPassword(CHAR8 *Password) {
  CHAR16 Typed[OEM_PASSWORD_MAX_CHARS + 1];
  // Typed holds OEM_PASSWORD_MAX_CHARS + 1 characters, so the terminator always fits.
  UINTN Length = ReadMaskedLine(Typed, OEM_PASSWORD_MAX_CHARS);
  // "<=" copies the terminator too. Each character is cut to its low byte, and Password must hold
  // Length + 1 bytes.
  for (UINTN Index = 0; Index <= Length; Index++) {
    Password[Index] = (CHAR8)Typed[Index];
  }
  ZeroMem(Typed, sizeof(Typed));
}

} // namespace

BOOLEAN EFIAPI OemSmiCheckPapInstall(VOID) {
  OemSmiResult Result = OemSmi(kClassPassword, kSubInstalled, 0, 0);
  if ((Result.Eax & kEaxFailed) != 0) {
    return FALSE;
  }
  // Only the low byte of ECX carries the answer.
  return (UINT8)Result.Ecx != 0;
}

BOOLEAN EFIAPI OemSmiCheckRequireAdminPassword(VOID) {
  OemSmiResult Result = OemSmi(kClassAdmin, kSubRequireAdmin, 0, 0);
  // A failed call, or no admin password, counts as "not required".
  if ((Result.Eax & (kEaxFailed | kEaxNoAdmin)) != 0) {
    return FALSE;
  }
  return (UINT8)Result.Ecx != 0;
}

BOOLEAN EFIAPI OemSmiCheckPassword(IN CONST CHAR8 *Password, OUT BOOLEAN *Locked) {
  *Locked = FALSE;
  EFI_PHYSICAL_ADDRESS Address = kBelow4G;
  // One page, the same size as OEM_PASSWORD_BUFFER_SIZE. Address goes in as the highest address
  // allowed and comes back as the page's start.
  if (EFI_ERROR(gBS->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &Address))) {
    return FALSE;
  }
  UINT8 *Buffer = (UINT8 *)(UINTN)Address;
  // Zeroing first leaves the password terminated unless all 64 bytes are used.
  ZeroMem(Buffer, OEM_PASSWORD_BUFFER_SIZE);
  for (UINT32 Index = 0; Index < kPasswordBytes && Password[Index] != 0; Index++) {
    Buffer[Index] = (UINT8)Password[Index];
  }
  BOOLEAN Right = FALSE;
  // Two steps: sub-function 1 gets the buffer address in ESI, and the ESI it returns goes to
  // sub-function 5 as EDI to fetch the verdict.
  OemSmiResult First = OemSmi(kClassPassword, kSubCheck, (UINT32)Address, 0);
  if ((First.Eax & kEaxFailed) == 0) {
    OemSmiResult Second = OemSmi(kClassPassword, kSubResult, 0, First.Esi);
    *Locked = (Second.Eax & kEaxLocked) != 0;
    Right = (Second.Eax & kEaxFailed) == 0;
  }
  // The buffer goes back to the pool: leave no password in it.
  ZeroMem(Buffer, OEM_PASSWORD_BUFFER_SIZE);
  gBS->FreePages(Address, 1);
  return Right;
}

UINTN EFIAPI ReadMaskedLine(OUT CHAR16 *Text, IN UINTN MaxChars) {
  UINTN Length = 0;
  Text[0] = 0;
  if (gST == NULL || gST->ConIn == NULL) {
    return 0;
  }
  for (;;) {
    EFI_INPUT_KEY Key = Z4KGetKey();
    // Enter ends the line only as a plain character with no scan code.
    if (Key.ScanCode == SCAN_NULL && Key.UnicodeChar == CHAR_CARRIAGE_RETURN) {
      break;
    }
    // Backspace or the left arrow on an empty line is ignored.
    if (Key.UnicodeChar == CHAR_BACKSPACE || Key.ScanCode == SCAN_LEFT) {
      if (Length > 0) {
        Text[--Length] = 0;
        Print(u"\b \b");
      }
      continue;
    }
    // Only printable characters are taken. Characters past MaxChars and other scan codes are
    // dropped silently.
    if (Key.ScanCode == SCAN_NULL && Key.UnicodeChar >= u' ' && Length < MaxChars) {
      Text[Length++] = Key.UnicodeChar;
      Text[Length] = 0;
      Print(u"*");
    }
  }
  return Length;
}

BOOLEAN EFIAPI CheckFlashPassword(VOID) {
  // Platforms of other customers skip the password step and pass.
  if (gFlash.Settings.CustomerId != WFLASH_CUSTOMER_ID_1C3D) {
    return TRUE;
  }
  // With no password installed, or none required, the step passes without asking.
  if (!OemSmiCheckPapInstall() || !OemSmiCheckRequireAdminPassword()) {
    return TRUE;
  }
  CHAR8 Password[OEM_PASSWORD_MAX_CHARS + 1];
  ZeroMem(Password, sizeof(Password));
  if (gFlash.Options.Password[0] != 0) {
    // At most OEM_PASSWORD_MAX_CHARS bytes go into the zeroed 64-byte buffer, whose last byte
    // stays 0.
    CopyMem(Password, gFlash.Options.Password, OEM_PASSWORD_MAX_CHARS);
  } else {
    ShowMessage(u"Please input password: ");
    ReadPassword(Password);
  }
  BOOLEAN Verified = FALSE;
  BOOLEAN Locked = FALSE;
  UINT32 Attempts = 0;
  while (Attempts < OEM_PASSWORD_TRIES) {
    Attempts++;
    Verified = OemSmiCheckPassword(Password, &Locked);
    // A lockout ends the tries at once, even when tries are left.
    if (Verified || Locked) {
      break;
    }
    // No new prompt follows the last try.
    if (Attempts < OEM_PASSWORD_TRIES) {
      ShowMessage(u"\nPassword fail!   Please retry password: ");
      ZeroMem(Password, sizeof(Password));
      ReadPassword(Password);
    }
  }
  if (!Verified) {
    // Attempts counts the tries made. Example: a lockout on the first try reports 1.
    ShowMessage(u"\nInput password %d times fail.\n", Attempts);
  }
  ShowMessage(u"\n");
  // The -pass: text is forgotten at the end of the run, on every path of it.
  ZeroMem(Password, sizeof(Password));
  return Verified;
}
