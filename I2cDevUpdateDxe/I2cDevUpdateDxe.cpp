/** @file
  Keeps the firmware of the device on the platform's I2C bus current.

  At load the driver looks at the device: one that does not report its
  normal running state is reprogrammed whatever its version; otherwise it is
  reprogrammed when the image in the firmware volumes is newer and the
  platform setting allows it. Either way the reprogramming ends in a full
  reset. The driver also registers a checkpoint handler that waits for the
  device's event and acknowledges it once per boot.
**/
#include <Library/BaseLib.h>
#include <Library/CheckpointRegistryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/IoLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/TimerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include "I2cDevUpdateDxe.h"

/// The checkpoint whose handler acknowledges the device's event.
#define I2C_DEV_CHECKPOINT_GUID                                                                                        \
  {                                                                                                                    \
    0xd2c4a682, 0xa6ef, 0x4410, {                                                                                      \
      0xb1, 0x2d, 0x58, 0xd6, 0xdd, 0xc1, 0xf0, 0xb2                                                                   \
    }                                                                                                                  \
  }

/// Checks at load time and at the checkpoint.
#define I2C_DEV_PASS_LOAD 0
#define I2C_DEV_PASS_CHECKPOINT 1

//
// Load-time status check: a few reads, some time apart.
//
#define I2C_DEV_STATUS_TRIES 3u
#define I2C_DEV_STATUS_DELAY_US 10000u

//
// Checkpoint: how long the device's event is waited for.
//
#define I2C_DEV_EVENT_ROUNDS 20u
#define I2C_DEV_EVENT_DELAY_US 10000u

/// General-purpose input register; the device pulls its event line low.
#define I2C_DEV_EVENT_LINE_REGISTER 0xFED81668u
#define I2C_DEV_EVENT_LINE_BIT BIT16

/// Platform byte whose bit 0 the checkpoint clears each time it runs.
#define I2C_DEV_CHECKPOINT_BYTE 0xFE700363u
#define I2C_DEV_CHECKPOINT_BYTE_BIT BIT0

STATIC EFI_GUID mI2cDevCheckpointGuid = I2C_DEV_CHECKPOINT_GUID;

/// Set once the device's event has been acknowledged in this boot.
BOOLEAN UpdateDone;

/// Why this boot's update was abandoned (the device left unfinished), or EFI_SUCCESS.
STATIC EFI_STATUS mI2cDevAbandonedUpdate = EFI_SUCCESS;

/// Default-page register writes that clear the event status, ended by I2C_DEV_REG_TERMINATOR.
STATIC CONST struct {
  UINT8 Register;
  UINT8 Value;
} mI2cDevEventClear[] = {
    {I2C_DEV_REG_EVENT_STATUS0, 0x00},
    {I2C_DEV_REG_EVENT_STATUS1, 0x00},
    {I2C_DEV_REG_TERMINATOR, 0x00},
};

/**
  Whether a controller's device path names the device's controller: its
  first node is the memory-mapped node at the controller's address.

  @param[in]  Path  The controller's device path.

  @retval TRUE   It is the device's controller.
  @retval FALSE  It is another one.
**/
STATIC BOOLEAN I2cDevIsDeviceController(IN EFI_DEVICE_PATH_PROTOCOL *Path) {
  MEMMAP_DEVICE_PATH *Node;

  if (DevicePathType(Path) != HARDWARE_DEVICE_PATH || DevicePathSubType(Path) != HW_MEMMAP_DP ||
      DevicePathNodeLength(Path) < sizeof(MEMMAP_DEVICE_PATH)) {
    return FALSE;
  }
  Node = (MEMMAP_DEVICE_PATH *)Path;
  return ReadUnaligned64(&Node->StartingAddress) == I2C_DEV_CONTROLLER_BASE;
}

/**
  Clear the device's event status.

  @param[in]  Master  The bus.
**/
STATIC VOID I2cDevClearEvent(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  UINTN Index;

  I2cDevWriteRegister(Master, I2C_DEV_PAGE_EVENT_ENABLE, I2C_DEV_REG_EVENT_ENABLE, I2C_DEV_EVENT_ENABLE_VALUE);
  for (Index = 0; mI2cDevEventClear[Index].Register != I2C_DEV_REG_TERMINATOR; Index++) {
    I2cDevWriteRegister(Master, I2C_DEV_PAGE_DEFAULT, mI2cDevEventClear[Index].Register,
                        mI2cDevEventClear[Index].Value);
  }
}

/**
  Keep an abandoned update's status for the checkpoint handler to report.

  @param[in]  Status  What I2cDevUpdate returned.
**/
STATIC VOID I2cDevRecordUpdate(IN EFI_STATUS Status) {
  if (Status == EFI_TIMEOUT) {
    mI2cDevAbandonedUpdate = Status;
  }
}

/**
  Load time: decide whether the device is reprogrammed, and how.

  @param[in]  Master  The bus.
**/
STATIC VOID I2cDevDecideAtLoad(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  UINT8 Status;
  UINT32 Try;
  BOOLEAN Running;

  Status = 0;
  Running = FALSE;
  for (Try = 0; Try < I2C_DEV_STATUS_TRIES && !Running; Try++) {
    if (Try > 0) {
      MicroSecondDelay(I2C_DEV_STATUS_DELAY_US);
    }
    I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_STATUS, &Status);
    Running = (BOOLEAN)(Status == I2C_DEV_STATUS_RUNNING || Status == I2C_DEV_STATUS_RUNNING_ALT);
  }
  if (!Running) {
    I2cDevRecordUpdate(I2cDevUpdate(Master, I2cDevUpdateRecovery));
    return;
  }
  if (I2cDevUpdateInhibited()) {
    return;
  }
  I2cDevRecordUpdate(I2cDevUpdate(Master, I2cDevUpdateVersioned));
}

/**
  Checkpoint: wait for the device's event and acknowledge it.

  @param[in]  Master  The bus.
**/
STATIC VOID I2cDevDecideAtCheckpoint(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  UINT32 Round;
  UINT8 Event0;
  UINT8 Event1;
  BOOLEAN Signalled;

  Event0 = 0;
  Event1 = 0;
  Signalled = FALSE;
  for (Round = 0; Round < I2C_DEV_EVENT_ROUNDS; Round++) {
    if ((MmioRead32(I2C_DEV_EVENT_LINE_REGISTER) & I2C_DEV_EVENT_LINE_BIT) == 0) {
      I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_EVENT_STATUS0, &Event0);
      I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_EVENT_STATUS1, &Event1);
      if ((Event0 & I2C_DEV_EVENT_BIT) != 0) {
        Signalled = TRUE;
        break;
      }
      I2cDevClearEvent(Master);
    }
    MicroSecondDelay(I2C_DEV_EVENT_DELAY_US);
  }
  if (!Signalled) {
    return;
  }
  I2cDevClearEvent(Master);
  I2cDevWriteRegister(Master, I2C_DEV_PAGE_EVENT_ACK, I2C_DEV_REG_EVENT_ACK, I2C_DEV_EVENT_ACK_VALUE);
  UpdateDone = TRUE;
}

/**
  Run the check of one pass on the device's controller.

  @param[in]  Master  The bus.
  @param[in]  Pass    I2C_DEV_PASS_LOAD or I2C_DEV_PASS_CHECKPOINT.

  @retval EFI_SUCCESS  Always.
**/
STATIC EFI_STATUS I2cDevDecide(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINTN Pass) {
  if (Pass == I2C_DEV_PASS_LOAD) {
    I2cDevDecideAtLoad(Master);
  } else {
    I2cDevDecideAtCheckpoint(Master);
  }
  return EFI_SUCCESS;
}

/**
  Find the device's controller among the I2C masters and run a pass on it.

  @param[in]  Pass     I2C_DEV_PASS_LOAD or I2C_DEV_PASS_CHECKPOINT.
  @param[in]  Handles  Handles carrying the I2C master protocol; freed here.
  @param[in]  Count    How many.

  @retval EFI_SUCCESS      The last handle was the device's controller.
  @retval EFI_UNSUPPORTED  The last handle was another controller.
  @retval others           The last handle's protocols could not be opened.
**/
STATIC EFI_STATUS I2cDevCheck(IN UINTN Pass, IN EFI_HANDLE *Handles, IN UINTN Count) {
  EFI_STATUS Status;
  UINTN Index;
  EFI_DEVICE_PATH_PROTOCOL *Path;
  EFI_I2C_MASTER_PROTOCOL *Master;
  UINTN Frequency;

  Status = EFI_NOT_FOUND;
  for (Index = 0; Index < Count; Index++) {
    Status = gBS->HandleProtocol(Handles[Index], &gEfiDevicePathProtocolGuid, (VOID **)&Path);
    if (EFI_ERROR(Status)) {
      continue;
    }
    Status = gBS->HandleProtocol(Handles[Index], &gEfiI2cMasterProtocolGuid, (VOID **)&Master);
    if (EFI_ERROR(Status)) {
      continue;
    }
    if (!I2cDevIsDeviceController(Path)) {
      Status = EFI_UNSUPPORTED;
      continue;
    }
    Frequency = I2C_DEV_BUS_FREQUENCY_HZ;
    Master->SetBusFrequency(Master, &Frequency);
    Status = I2cDevDecide(Master, Pass);
  }
  FreePool(Handles);
  return Status;
}

/**
  Checkpoint handler: clear the platform byte's bit and, until the device's
  event has been acknowledged in this boot, wait for it. An update that was
  abandoned at load is reported to the registry here, every time.

  @retval EFI_SUCCESS  Nothing (more) to do, or the pass ran.
  @retval EFI_TIMEOUT  The pass ran, but the update at load was abandoned.
  @retval others       The I2C masters could not be found, or the pass found none usable.
**/
EFI_STATUS EFIAPI I2cDevCheckpointHandler(VOID) {
  EFI_STATUS Status;
  EFI_HANDLE *Handles;
  UINTN Count;

  MmioAnd8(I2C_DEV_CHECKPOINT_BYTE, (UINT8)~I2C_DEV_CHECKPOINT_BYTE_BIT);
  Status = EFI_SUCCESS;
  if (!UpdateDone) {
    Status = gBS->LocateHandleBuffer(ByProtocol, &gEfiI2cMasterProtocolGuid, NULL, &Count, &Handles);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Status = I2cDevCheck(I2C_DEV_PASS_CHECKPOINT, Handles, Count);
  }
  if (!EFI_ERROR(Status) && EFI_ERROR(mI2cDevAbandonedUpdate)) {
    DEBUG((DEBUG_ERROR, "I2cDevCheckpointHandler: the device update at load was abandoned (%r)\n",
           mI2cDevAbandonedUpdate));
    return mI2cDevAbandonedUpdate;
  }
  return Status;
}

/**
  Driver entry: check the device (and possibly reprogram it and reset), then
  register the checkpoint handler.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @return The status of the handler's registration.
**/
EFI_STATUS EFIAPI I2cDevUpdateEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status;
  EFI_HANDLE *Handles;
  UINTN Count;

  (VOID) ImageHandle;
  (VOID) SystemTable;
  Status = gBS->LocateHandleBuffer(ByProtocol, &gEfiI2cMasterProtocolGuid, NULL, &Count, &Handles);
  if (!EFI_ERROR(Status)) {
    I2cDevCheck(I2C_DEV_PASS_LOAD, Handles, Count);
  }
  return RegisterCheckpointHandler(&mI2cDevCheckpointGuid, TPL_CALLBACK, I2cDevCheckpointHandler);
}
