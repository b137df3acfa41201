/** @file
  Test-only driver for real firmware: brings the call layer up and down once
  and reports on the serial port what it found (the SMI port from the FADT,
  the buffer mode, the session result, the identify status).
**/
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Qelsa.h>
#include <QelsaFunctions.h>

/**
  Run QelsaInit, one identify call and QelsaRelease; print one result line.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  Always: the result is the line on the serial port.
**/
EFI_STATUS EFIAPI QelsaQemuEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  (void)SystemTable;
  INT32 Search = Z4KSearchSMI();
  UINT32 Init = QelsaInit();
  QELSA_STATE *State = QelsaGetState();
  UINT8 Buffer[QELSA_IDENTIFY_BUFFER_SIZE] = {};
  InputToolInformation(Buffer);
  UINT32 Identify = Z4KIsSupportQelsa(Buffer, sizeof(Buffer), NULL, NULL, NULL);
  UINT32 Mode = State->BufferMode;
  UINT32 Port = State->Port.SmiCommandPort;
  QelsaRelease();

  CHAR8 Line[128];
  UINTN Length = AsciiSPrint(Line, sizeof(Line), "QELSA QEMU search=%d init=%u port=0x%x mode=%u identify=0x%x\r\n",
                             Search, Init, Port, Mode, Identify);
  SerialPortInitialize();
  SerialPortWrite(reinterpret_cast<UINT8 *>(Line), Length);
  return EFI_SUCCESS;
}
