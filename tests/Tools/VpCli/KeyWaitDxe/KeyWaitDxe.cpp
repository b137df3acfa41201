/** @file
  Test driver that waits for two keys the two ways firmware code does: the
  first by polling ReadKeyStroke, the second by waiting on the console's
  WaitForKey event before reading it. It prints each key it gets.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>

/**
  Print the key that was read.

  @param[in]  How  How the key was awaited.
  @param[in]  Key  The key.
**/
STATIC VOID ShowKey(IN CONST CHAR16 *How, IN EFI_INPUT_KEY Key) {
  Print(u"%s: scan %d char %d\r\n", How, (UINT32)Key.ScanCode, (UINT32)Key.UnicodeChar);
}

/**
  Read two keys, then return.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  Both keys were read.
**/
EFI_STATUS EFIAPI KeyWaitEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_INPUT_KEY Key;
  UINTN Index;

  (VOID) ImageHandle;
  Print(u"Press a key (polled)\r\n");
  while (SystemTable->ConIn->ReadKeyStroke(SystemTable->ConIn, &Key) == EFI_NOT_READY) {
  }
  ShowKey(u"polled", Key);
  Print(u"Press a key (event)\r\n");
  gBS->WaitForEvent(1, &SystemTable->ConIn->WaitForKey, &Index);
  SystemTable->ConIn->ReadKeyStroke(SystemTable->ConIn, &Key);
  ShowKey(u"event", Key);
  return EFI_SUCCESS;
}
