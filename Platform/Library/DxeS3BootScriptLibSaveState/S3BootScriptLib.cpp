/** @file
  S3BootScriptLib instance for DXE drivers: every entry goes to the
  platform's S3 save-state protocol, which keeps the boot script the
  platform replays on resume. The protocol is looked up on each save, so a
  driver that saves before the platform offers it, or on a platform without
  S3, gets RETURN_NOT_FOUND and nothing is recorded.
**/
#include <Uefi.h>
#include <Library/S3BootScriptLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/S3SaveState.h>

static_assert((UINTN)S3BootScriptWidthUint8 == (UINTN)EfiBootScriptWidthUint8 &&
                  (UINTN)S3BootScriptWidthUint64 == (UINTN)EfiBootScriptWidthUint64,
              "library widths are the protocol's");

/**
  Hand one write entry to the platform.

  @param[in]  OpCode   Boot-script opcode of the entry.
  @param[in]  Width    Unit width.
  @param[in]  Address  Target address in the opcode's address form.
  @param[in]  Count    Units.
  @param[in]  Buffer   The units.

  @retval RETURN_SUCCESS            Recorded.
  @retval RETURN_INVALID_PARAMETER  Bad width, zero count or null buffer.
  @retval RETURN_NOT_FOUND          The platform offers no S3 save-state protocol.
  @retval others                    The protocol's status.
**/
STATIC RETURN_STATUS BootScriptSaveWrite(IN UINTN OpCode, IN S3_BOOT_SCRIPT_LIB_WIDTH Width, IN UINT64 Address,
                                         IN UINTN Count, IN VOID *Buffer) {
  EFI_S3_SAVE_STATE_PROTOCOL *SaveState;

  if ((UINT32)Width >= (UINT32)S3BootScriptWidthMaximum || Count == 0 || Buffer == NULL) {
    return RETURN_INVALID_PARAMETER;
  }
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiS3SaveStateProtocolGuid, NULL, (VOID **)&SaveState)) || SaveState == NULL) {
    return RETURN_NOT_FOUND;
  }
  //
  // Every variable argument travels as a full 64-bit slot, as the protocol reads them.
  //
  return SaveState->Write(SaveState, OpCode, (UINTN)Width, Address, Count, Buffer);
}

RETURN_STATUS EFIAPI S3BootScriptSaveIoWrite(IN S3_BOOT_SCRIPT_LIB_WIDTH Width, IN UINT64 Address, IN UINTN Count,
                                             IN VOID *Buffer) {
  return BootScriptSaveWrite(EFI_BOOT_SCRIPT_IO_WRITE_OPCODE, Width, Address, Count, Buffer);
}

RETURN_STATUS EFIAPI S3BootScriptSaveMemWrite(IN S3_BOOT_SCRIPT_LIB_WIDTH Width, IN UINT64 Address, IN UINTN Count,
                                              IN VOID *Buffer) {
  return BootScriptSaveWrite(EFI_BOOT_SCRIPT_MEM_WRITE_OPCODE, Width, Address, Count, Buffer);
}

RETURN_STATUS EFIAPI S3BootScriptSavePciCfgWrite(IN S3_BOOT_SCRIPT_LIB_WIDTH Width, IN UINT64 Address, IN UINTN Count,
                                                 IN VOID *Buffer) {
  return BootScriptSaveWrite(EFI_BOOT_SCRIPT_PCI_CONFIG_WRITE_OPCODE, Width, Address, Count, Buffer);
}
