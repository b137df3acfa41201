/** @file
  Reprogramming of the device: the image from the firmware volumes, the
  version check, the embedded controller's and the device's preparation,
  erase and program, and the full reset that starts the new firmware.
**/
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/TimerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/PiPcd.h>
#include "I2cDevUpdateDxe.h"

/// The firmware-volume file that carries the device's image in a raw section.
#define I2C_DEV_IMAGE_FILE_GUID                                                                                        \
  {                                                                                                                    \
    0x7bddef2b, 0x2c80, 0x4413, {                                                                                      \
      0x94, 0x97, 0x1b, 0x98, 0xf6, 0xd6, 0x32, 0x33                                                                   \
    }                                                                                                                  \
  }

/// Token space and token of the update-inhibit setting (8 bits, dynamic).
#define I2C_DEV_INHIBIT_TOKEN_SPACE_GUID                                                                               \
  {                                                                                                                    \
    0xffd4675e, 0xff47, 0x46d9, {                                                                                      \
      0xac, 0x24, 0x8b, 0x33, 0x1f, 0x93, 0x77, 0x37                                                                   \
    }                                                                                                                  \
  }
#define I2C_DEV_INHIBIT_TOKEN 0x20000001u

//
// The embedded controller's command interface.
//
#define EC_COMMAND_PORT 0x6C
#define EC_DATA_PORT 0x68
#define EC_OUTPUT_FULL BIT0
#define EC_POLL_LIMIT 65536u
#define EC_POLL_DELAY_US 15u
#define EC_COMMAND_PREPARE 0xC8
#define EC_COMMAND_CONFIRM 0xC9
#define EC_COMMAND_SETTLE_US 100000u
#define EC_DONE_STALL_US 20000u

//
// Delays around the reprogramming.
//
#define I2C_DEV_PREPARE_STALL_US 50000u
#define I2C_DEV_ERASE_STALL_US 100000u
#define I2C_DEV_RESTART_STALL_US 1000000u

//
// An abandoned update gives a command the device still runs up to 30 s to
// end before protecting the flash: polled every 10 ms.
//
#define I2C_DEV_SETTLE_POLLS 3000u
#define I2C_DEV_SETTLE_STALL_US 10000u

//
// Full reset through the reset control register.
//
#define RESET_CONTROL_PORT 0xCF9
#define RESET_CONTROL_FULL_RESET 0x0E

STATIC EFI_GUID mI2cDevImageFileGuid = I2C_DEV_IMAGE_FILE_GUID;
STATIC EFI_GUID mI2cDevInhibitTokenSpaceGuid = I2C_DEV_INHIBIT_TOKEN_SPACE_GUID;

/// The setting service, located once.
STATIC EFI_PCD_PROTOCOL *mPcd;

BOOLEAN I2cDevUpdateInhibited(VOID) {
  if (mPcd == NULL) {
    if (EFI_ERROR(gBS->LocateProtocol(&gEfiPcdProtocolGuid, NULL, (VOID **)&mPcd))) {
      mPcd = NULL;
      return FALSE;
    }
  }
  return mPcd->Get8(&mI2cDevInhibitTokenSpaceGuid, I2C_DEV_INHIBIT_TOKEN) != 0;
}

/**
  Read the device's image from the first firmware volume that has it.

  @param[out]  Image  Pool buffer with the image; the caller frees it.
  @param[out]  Size   Its size.

  @retval EFI_SUCCESS    The image is in Image.
  @retval EFI_NOT_FOUND  No volume delivered it, or a volume could not be opened.
**/
STATIC EFI_STATUS I2cDevReadImage(OUT UINT8 **Image, OUT UINTN *Size) {
  EFI_STATUS Status;
  EFI_HANDLE *Handles;
  UINTN Count;
  UINTN Index;
  EFI_FIRMWARE_VOLUME2_PROTOCOL *Volume;
  UINT32 Authentication;

  Status = gBS->LocateHandleBuffer(ByProtocol, &gEfiFirmwareVolume2ProtocolGuid, NULL, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return EFI_NOT_FOUND;
  }
  Status = EFI_NOT_FOUND;
  for (Index = 0; Index < Count; Index++) {
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiFirmwareVolume2ProtocolGuid, (VOID **)&Volume))) {
      Status = EFI_NOT_FOUND;
      break;
    }
    *Image = NULL;
    *Size = 0;
    Status =
        Volume->ReadSection(Volume, &mI2cDevImageFileGuid, EFI_SECTION_RAW, 0, (VOID **)Image, Size, &Authentication);
    if (!EFI_ERROR(Status)) {
      break;
    }
  }
  FreePool(Handles);
  return EFI_ERROR(Status) ? EFI_NOT_FOUND : EFI_SUCCESS;
}

/**
  Whether the image is newer than the firmware the device runs.

  @param[in]  Master  The bus.
  @param[in]  Image   The image; at least I2C_DEV_IMAGE_VERSION_OFFSET + 3 bytes.

  @retval TRUE   The image's version is greater.
  @retval FALSE  It is equal or older.
**/
STATIC BOOLEAN I2cDevImageIsNewer(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN CONST UINT8 *Image) {
  UINT8 Version;
  UINT8 Build;
  UINT8 Device[I2C_DEV_VERSION_BYTES];
  UINTN Index;

  Version = 0;
  Build = 0;
  I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_VERSION, &Version);
  I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_BUILD, &Build);
  Device[0] = (UINT8)(Version >> 4);
  Device[1] = (UINT8)(Version & 0x0F);
  Device[2] = Build;
  for (Index = 0; Index < I2C_DEV_VERSION_BYTES; Index++) {
    if (Image[I2C_DEV_IMAGE_VERSION_OFFSET + Index] != Device[Index]) {
      return Image[I2C_DEV_IMAGE_VERSION_OFFSET + Index] > Device[Index];
    }
  }
  return FALSE;
}

/**
  Wait until the embedded controller's output buffer is empty.

  @retval EFI_SUCCESS       It is empty.
  @retval EFI_DEVICE_ERROR  It stayed full.
**/
STATIC EFI_STATUS EcWaitOutputEmpty(VOID) {
  UINT32 Poll;

  for (Poll = 0; Poll < EC_POLL_LIMIT; Poll++) {
    if ((IoRead8(EC_COMMAND_PORT) & EC_OUTPUT_FULL) == 0) {
      return EFI_SUCCESS;
    }
    MicroSecondDelay(EC_POLL_DELAY_US);
  }
  return EFI_DEVICE_ERROR;
}

/**
  Read and drop whatever the embedded controller has to say. Bounded like
  the wait, so a controller that keeps its output buffer full cannot hang
  the boot.
**/
STATIC VOID EcDrainOutput(VOID) {
  UINT32 Poll;

  for (Poll = 0; Poll < EC_POLL_LIMIT && (IoRead8(EC_COMMAND_PORT) & EC_OUTPUT_FULL) != 0; Poll++) {
    MicroSecondDelay(EC_POLL_DELAY_US);
    IoRead8(EC_DATA_PORT);
  }
}

/**
  Tell the embedded controller that the device is about to be reprogrammed.
  Its answers do not matter: the waits give up on their own.
**/
STATIC VOID EcPrepare(VOID) {
  EcWaitOutputEmpty();
  EcDrainOutput();
  IoWrite8(EC_COMMAND_PORT, EC_COMMAND_PREPARE);
  EcWaitOutputEmpty();
  MicroSecondDelay(EC_COMMAND_SETTLE_US);
  EcWaitOutputEmpty();
  EcDrainOutput();
  IoWrite8(EC_COMMAND_PORT, EC_COMMAND_CONFIRM);
  EcWaitOutputEmpty();
  MicroSecondDelay(EC_COMMAND_SETTLE_US);
  gBS->Stall(EC_DONE_STALL_US);
}

/**
  Put the device into its update mode.

  @param[in]   Master   The bus.
  @param[out]  Control  The control register's value before the update.
**/
STATIC VOID I2cDevPrepare(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, OUT UINT8 *Control) {
  UINT8 Value;

  Value = 0;
  I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_UPDATE_MODE, &Value);
  I2cDevWriteRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_UPDATE_MODE, (UINT8)(Value | I2C_DEV_UPDATE_MODE_BIT));
  *Control = 0;
  I2cDevReadRegister(Master, I2C_DEV_PAGE_CONTROL, I2C_DEV_REG_CONTROL, Control);
  I2cDevWriteRegister(Master, I2C_DEV_PAGE_CONTROL, I2C_DEV_REG_CONTROL,
                      (UINT8)(*Control & ~I2C_DEV_CONTROL_CLEARED_BIT));
  Value = 0;
  I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_PREPARE, &Value);
  gBS->Stall(I2C_DEV_PREPARE_STALL_US);
}

/**
  Give a command the device still runs after an abandoned update (an erase
  slower than the waits allow, say) time to end, so that the flash can be
  protected after it. A device that no longer answers ends the wait at once.

  @param[in]  Master  The bus.
**/
STATIC VOID I2cDevSettle(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  UINT8 Status;
  UINT32 Poll;

  for (Poll = 0; Poll < I2C_DEV_SETTLE_POLLS; Poll++) {
    Status = 0;
    if (EFI_ERROR(I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_STATUS, &Status)) ||
        (Status & I2C_DEV_STATUS_READY) != 0) {
      return;
    }
    gBS->Stall(I2C_DEV_SETTLE_STALL_US);
  }
}

/**
  Leave the device as safe as it still allows after an abandoned update:
  protect the flash (the attempt waits for a command still running), close
  it even when that failed, and take the device out of update mode. Every
  wait is bounded, so a device that no longer answers costs time, not the
  boot.

  @param[in]  Master  The bus.
**/
STATIC VOID I2cDevAbandonUpdate(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  UINT8 Value;

  I2cDevSettle(Master);
  if (EFI_ERROR(I2cDevFlashProtect(Master))) {
    I2cDevFlashClose(Master);
  }
  Value = 0;
  I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_UPDATE_MODE, &Value);
  I2cDevWriteRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_UPDATE_MODE, (UINT8)(Value & ~I2C_DEV_UPDATE_MODE_BIT));
}

/**
  Whether an image fits the device's program region and carries what the
  mode reads from it.

  @param[in]  Size  The image's size.
  @param[in]  Mode  Recovery or versioned.

  @retval TRUE   The image can be used.
  @retval FALSE  It cannot; the device must not be touched.
**/
STATIC BOOLEAN I2cDevImageSizeValid(IN UINTN Size, IN I2C_DEV_UPDATE_MODE Mode) {
  if (Size < I2C_DEV_IMAGE_MIN_SIZE || Size > I2C_DEV_IMAGE_MAX_SIZE) {
    return FALSE;
  }
  if (Mode == I2cDevUpdateVersioned && Size < I2C_DEV_IMAGE_VERSION_OFFSET + I2C_DEV_VERSION_BYTES) {
    return FALSE;
  }
  return TRUE;
}

EFI_STATUS I2cDevUpdate(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN I2C_DEV_UPDATE_MODE Mode) {
  UINT8 *Image;
  UINTN Size;
  UINT8 Control;
  UINTN Result;

  if (EFI_ERROR(I2cDevReadImage(&Image, &Size))) {
    return EFI_NOT_FOUND;
  }
  if (!I2cDevImageSizeValid(Size, Mode)) {
    DEBUG((DEBUG_WARN, "I2cDevUpdate: image of 0x%lx bytes does not fit the device, not programmed\n", (UINT64)Size));
    FreePool(Image);
    return EFI_BAD_BUFFER_SIZE;
  }
  if (Mode == I2cDevUpdateVersioned && !I2cDevImageIsNewer(Master, Image)) {
    FreePool(Image);
    return EFI_SUCCESS;
  }

  EcPrepare();
  I2cDevPrepare(Master, &Control);
  Result = I2C_DEV_PROGRAM_NO_RESPONSE;
  if (!EFI_ERROR(I2cDevFlashErase(Master))) {
    gBS->Stall(I2C_DEV_ERASE_STALL_US);
    Result = I2cDevProgram(Master, Image, Size);
  }
  FreePool(Image);
  if (Result == I2C_DEV_PROGRAM_NO_RESPONSE) {
    I2cDevAbandonUpdate(Master);
  }
  I2cDevWriteRegister(Master, I2C_DEV_PAGE_CONTROL, I2C_DEV_REG_CONTROL, Control);
  if (Result == I2C_DEV_PROGRAM_NO_RESPONSE) {
    //
    // Restarting would only bring the platform back to a device that does
    // not answer; let the boot go on instead.
    //
    DEBUG((DEBUG_WARN, "I2cDevUpdate: the device stopped answering, no reset\n"));
    return EFI_TIMEOUT;
  }

  gBS->Stall(I2C_DEV_RESTART_STALL_US);
  IoWrite8(RESET_CONTROL_PORT, RESET_CONTROL_FULL_RESET);
  CpuDeadLoop();
  return EFI_SUCCESS;
}
