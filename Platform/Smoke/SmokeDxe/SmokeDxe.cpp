/** @file
  Smoke driver: exercises console output, page allocation below 4 GiB,
  non-volatile variables, port I/O and CPUID, then publishes what it found
  through the smoke-test protocol.
**/
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/SmokeTest.h>

/// Diagnostic port; the value marks "smoke driver ran" on a POST-code display.
#define SMOKE_POST_PORT 0x80
#define SMOKE_POST_CODE 0x5A

STATIC EFI_GUID mSmokeTestProtocolGuid = SMOKE_TEST_PROTOCOL_GUID;
STATIC EFI_GUID mSmokeVariableGuid = SMOKE_VARIABLE_GUID;

//
// A global object whose constructor only run-time code can evaluate (the
// seed is volatile): the image entry must have run it before the driver
// entry, or the value is still zero.
//
#define SMOKE_CONSTRUCTOR_SEED 0x1234ABCDu
STATIC volatile UINT32 mConstructorSeed = SMOKE_CONSTRUCTOR_SEED;

struct CONSTRUCTOR_PROBE {
  CONSTRUCTOR_PROBE() : Value(~mConstructorSeed) {}
  UINT32 Value;
};
STATIC CONSTRUCTOR_PROBE mConstructorProbe;

STATIC EFI_PHYSICAL_ADDRESS mPage;
STATIC UINT32 mValue;
STATIC EFI_HANDLE mHandle;

/**
  Report what the driver did at load time.

  @param[in]   This           The protocol instance.
  @param[out]  BufferAddress  Physical address of the page the driver filled.
  @param[out]  Value          Variable value read at load time (0 if it was absent).

  @retval EFI_SUCCESS            Both values returned.
  @retval EFI_INVALID_PARAMETER  An argument is NULL.
**/
STATIC EFI_STATUS EFIAPI SmokeGetReport(IN SMOKE_TEST_PROTOCOL *This, OUT UINT64 *BufferAddress, OUT UINT32 *Value) {
  if (This == NULL || BufferAddress == NULL || Value == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *BufferAddress = mPage;
  *Value = mValue;
  return EFI_SUCCESS;
}

/**
  Cold-reset the machine.

  @param[in]  This  The protocol instance.
**/
STATIC VOID EFIAPI SmokeReset(IN SMOKE_TEST_PROTOCOL *This) {
  (VOID) This;
  gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, NULL);
}

STATIC SMOKE_TEST_PROTOCOL mSmokeTest = {SMOKE_TEST_PROTOCOL_REVISION, SmokeGetReport, SmokeReset};

/**
  Read the smoke variable; store the initial value when it is absent so that
  the next boot reads it back from non-volatile storage.

  @param[out]  Value  The value read, or 0 when the variable was absent.

  @retval EFI_SUCCESS  Value is valid.
  @retval others       GetVariable or SetVariable failed, or the variable has the wrong size.
**/
STATIC EFI_STATUS ReadSmokeVariable(OUT UINT32 *Value) {
  EFI_STATUS Status;
  UINT32 Data;
  UINT32 Attributes;
  UINTN Size;

  Data = 0;
  Size = sizeof(Data);
  Status = gRT->GetVariable((CHAR16 *)SMOKE_VARIABLE_NAME, &mSmokeVariableGuid, &Attributes, &Size, &Data);
  if (Status == EFI_NOT_FOUND) {
    *Value = 0;
    Data = SMOKE_VARIABLE_STORED;
    return gRT->SetVariable((CHAR16 *)SMOKE_VARIABLE_NAME, &mSmokeVariableGuid, SMOKE_VARIABLE_ATTRIBUTES, sizeof(Data),
                            &Data);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Size != sizeof(Data)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  *Value = Data;
  return EFI_SUCCESS;
}

/**
  Driver entry.

  @param[in]  ImageHandle  Handle of this image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  The protocol is installed.
  @retval others       A step failed; the driver unloads and the application reports it missing.
**/
EFI_STATUS EFIAPI SmokeDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status;
  UINT32 *Words;
  UINTN Index;
  UINT32 Vendor[4];

  (VOID) ImageHandle;
  SystemTable->ConOut->OutputString(SystemTable->ConOut, (CHAR16 *)u"SmokeDxe: start\r\n");

  if (mConstructorProbe.Value != ~SMOKE_CONSTRUCTOR_SEED) {
    Print(u"SmokeDxe: global constructors did not run\r\n");
    return EFI_LOAD_ERROR;
  }

  //
  // Callers of this driver hand the page to 32-bit devices, hence the limit.
  //
  mPage = 0xFFFFFFFFull;
  Status = gBS->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &mPage);
  if (EFI_ERROR(Status)) {
    Print(u"SmokeDxe: AllocatePages failed: %r\r\n", Status);
    return Status;
  }
  Words = (UINT32 *)(UINTN)mPage;
  for (Index = 0; Index < SMOKE_PATTERN_WORDS; Index++) {
    Words[Index] = SmokePatternWord(Index);
  }

  Status = ReadSmokeVariable(&mValue);
  if (EFI_ERROR(Status)) {
    Print(u"SmokeDxe: variable access failed: %r\r\n", Status);
    gBS->FreePages(mPage, 1);
    return Status;
  }

  IoWrite8(SMOKE_POST_PORT, SMOKE_POST_CODE);
  AsmCpuid(0, NULL, &Vendor[0], &Vendor[2], &Vendor[1]);
  Vendor[3] = 0;
  Print(u"SmokeDxe: cpu=%a\r\n", (CHAR8 *)Vendor);

  mHandle = NULL;
  Status = gBS->InstallProtocolInterface(&mHandle, &mSmokeTestProtocolGuid, EFI_NATIVE_INTERFACE, &mSmokeTest);
  if (EFI_ERROR(Status)) {
    Print(u"SmokeDxe: InstallProtocolInterface failed: %r\r\n", Status);
    gBS->FreePages(mPage, 1);
    return Status;
  }

  Print(u"SmokeDxe: page=0x%lx value=0x%08x\r\n", mPage, mValue);
  return EFI_SUCCESS;
}
