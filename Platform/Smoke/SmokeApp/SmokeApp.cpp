/** @file
  Smoke application: checks what the smoke driver reports, prints exactly one
  result line on the console and the serial port, then resets the machine
  through the driver.
**/
#include <Uefi.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/SmokeTest.h>

STATIC EFI_GUID mSmokeTestProtocolGuid = SMOKE_TEST_PROTOCOL_GUID;
STATIC EFI_GUID mSmokeVariableGuid = SMOKE_VARIABLE_GUID;

/**
  Print the result line on the console and, independently of how the
  firmware routes its console, on the serial port.

  @param[in]  Format  ASCII format of the line, including the line end.
  @param[in]  ...     Arguments of Format.
**/
STATIC VOID EFIAPI ReportResult(IN CONST CHAR8 *Format, ...) {
  CHAR8 Line[160];
  VA_LIST Marker;
  UINTN Length;

  VA_START(Marker, Format);
  Length = AsciiVSPrint(Line, sizeof(Line), Format, Marker);
  VA_END(Marker);

  AsciiPrint("%a", Line);
  SerialPortInitialize();
  SerialPortWrite((UINT8 *)Line, Length);
}

/**
  Check the driver's report.

  @param[in]   SmokeTest  The driver's protocol.
  @param[out]  Page       The reported page address.
  @param[out]  Value      The reported variable value.

  @return NULL when everything holds, otherwise the reason of the failure.
**/
STATIC CONST CHAR8 *CheckReport(IN SMOKE_TEST_PROTOCOL *SmokeTest, OUT UINT64 *Page, OUT UINT32 *Value) {
  EFI_STATUS Status;
  CONST UINT32 *Words;
  UINTN Index;
  UINT32 Stored;
  UINTN Size;

  if (SmokeTest->Revision != SMOKE_TEST_PROTOCOL_REVISION) {
    return "protocol revision mismatch";
  }
  Status = SmokeTest->GetReport(SmokeTest, Page, Value);
  if (EFI_ERROR(Status)) {
    return "GetReport failed";
  }
  if (*Page == 0 || (*Page & EFI_PAGE_MASK) != 0) {
    return "page address not page aligned";
  }
  if (*Page + EFI_PAGE_SIZE > BASE_4GB) {
    return "page above 4 GiB";
  }
  Words = (CONST UINT32 *)(UINTN)*Page;
  for (Index = 0; Index < SMOKE_PATTERN_WORDS; Index++) {
    if (Words[Index] != SmokePatternWord(Index)) {
      return "page pattern mismatch";
    }
  }

  //
  // The driver stores the variable when it finds none, so by now it must
  // read back; the reported value is what an earlier boot left, if anything.
  //
  Stored = 0;
  Size = sizeof(Stored);
  Status = gRT->GetVariable((CHAR16 *)SMOKE_VARIABLE_NAME, &mSmokeVariableGuid, NULL, &Size, &Stored);
  if (EFI_ERROR(Status) || Size != sizeof(Stored) || Stored != SMOKE_VARIABLE_STORED) {
    return "variable not stored";
  }
  if (*Value != 0 && *Value != SMOKE_VARIABLE_STORED) {
    return "unexpected variable value";
  }
  return NULL;
}

/**
  Application entry.

  @param[in]  ImageHandle  Handle of this image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS    The checks passed (only seen if the reset returns).
  @retval EFI_NOT_FOUND  The smoke driver is not loaded.
  @retval EFI_ABORTED    A check failed.
**/
EFI_STATUS EFIAPI SmokeAppEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status;
  SMOKE_TEST_PROTOCOL *SmokeTest;
  CONST CHAR8 *Failure;
  UINT64 Page;
  UINT32 Value;

  (VOID) ImageHandle;
  (VOID) SystemTable;

  Status = gBS->LocateProtocol(&mSmokeTestProtocolGuid, NULL, (VOID **)&SmokeTest);
  if (EFI_ERROR(Status)) {
    ReportResult("SMOKE RESULT: FAIL smoke protocol not found (%r)\r\n", Status);
    return EFI_NOT_FOUND;
  }

  Page = 0;
  Value = 0;
  Failure = CheckReport(SmokeTest, &Page, &Value);
  if (Failure != NULL) {
    ReportResult("SMOKE RESULT: FAIL %a\r\n", Failure);
    Status = EFI_ABORTED;
  } else {
    ReportResult("SMOKE RESULT: PASS page=0x%lx value=0x%08x\r\n", Page, Value);
    Status = EFI_SUCCESS;
  }

  SmokeTest->Reset(SmokeTest);
  return Status;
}
