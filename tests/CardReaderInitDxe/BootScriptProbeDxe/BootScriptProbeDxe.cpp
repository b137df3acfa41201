/** @file
  Test driver: saves boot-script entries of every kind and width through
  the S3 boot-script library, a few hundred of them, and checks that
  malformed requests are refused. Its exit status is the first failing
  save's: RETURN_NOT_FOUND on a platform without S3.
**/
#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/S3BootScriptLib.h>
#include <Library/UefiBootServicesTableLib.h>

#define PROBE_FILL_ENTRIES 400
#define PROBE_IO_PORT 0x80

/**
  Say which save failed, on the debug port, and pass its status on.

  @param[in]  What    The save.
  @param[in]  Status  Its status.

  @return Status.
**/
STATIC RETURN_STATUS ProbeCheck(IN CONST CHAR8 *What, IN RETURN_STATUS Status) {
  if (RETURN_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "BootScriptProbe: %a save: %r\n", What, Status));
  }
  return Status;
}

/**
  Record the probe's entries.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS            All entries recorded.
  @retval EFI_PROTOCOL_ERROR     A bad entry was accepted.
  @retval others                 A save failed (EFI_NOT_FOUND: the platform has no S3 save-state service).
**/
EFI_STATUS EFIAPI BootScriptProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UINT8 Bytes[3] = {0x11, 0x22, 0x33};
  UINT16 Word = 0xBEEF;
  UINT64 Quad = 0x0123456789ABCDEFull;
  UINT32 Dword;
  UINTN Index;
  RETURN_STATUS Status;
  EFI_PHYSICAL_ADDRESS Page;

  (VOID) ImageHandle;
  (VOID) SystemTable;

  //
  // The memory entry targets a page of its own, kept for the resume.
  //
  if (EFI_ERROR(gBS->AllocatePages(AllocateAnyPages, EfiACPIMemoryNVS, 1, &Page))) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = ProbeCheck("I/O", S3BootScriptSaveIoWrite(S3BootScriptWidthUint8, PROBE_IO_PORT, 3, Bytes));
  if (RETURN_ERROR(Status)) {
    return Status;
  }
  Status = ProbeCheck("memory", S3BootScriptSaveMemWrite(S3BootScriptWidthUint64, Page, 1, &Quad));
  if (RETURN_ERROR(Status)) {
    return Status;
  }
  Status = ProbeCheck("PCI", S3BootScriptSavePciCfgWrite(S3BootScriptWidthUint16,
                                                         S3_BOOT_SCRIPT_LIB_PCI_ADDRESS(0, 0x14, 3, 0x78), 1, &Word));
  if (RETURN_ERROR(Status)) {
    return Status;
  }
  for (Index = 0; Index < PROBE_FILL_ENTRIES; Index++) {
    Dword = (UINT32)Index;
    Status = ProbeCheck("fill", S3BootScriptSavePciCfgWrite(
                                    S3BootScriptWidthUint32,
                                    S3_BOOT_SCRIPT_LIB_PCI_ADDRESS(0, 0x14, 3, 0x400 + (Index % 16) * 4), 1, &Dword));
    if (RETURN_ERROR(Status)) {
      return Status;
    }
  }
  //
  // Malformed requests must be refused, not recorded.
  //
  if (!RETURN_ERROR(S3BootScriptSaveIoWrite(S3BootScriptWidthMaximum, PROBE_IO_PORT, 1, Bytes)) ||
      !RETURN_ERROR(S3BootScriptSaveIoWrite(S3BootScriptWidthUint8, PROBE_IO_PORT, 0, Bytes)) ||
      !RETURN_ERROR(S3BootScriptSaveMemWrite(S3BootScriptWidthUint8, Page, 1, NULL))) {
    return EFI_PROTOCOL_ERROR;
  }
  return EFI_SUCCESS;
}
