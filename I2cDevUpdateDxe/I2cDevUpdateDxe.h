/** @file
  Internal declarations of the I2C device firmware updater: the device's
  register interface, the update flow and the checkpoint work.
**/
#ifndef I2C_DEV_UPDATE_DXE_H_
#define I2C_DEV_UPDATE_DXE_H_

#include <Uefi.h>
#include <Protocol/I2cMaster.h>

//
// The controller the device hangs on: the one whose device path starts with
// a memory-mapped node at this address.
//
#define I2C_DEV_CONTROLLER_BASE 0xFEDC4000ull
#define I2C_DEV_BUS_FREQUENCY_HZ 400000u

//
// The device answers at two addresses: one selects the register page, the
// other carries the register requests.
//
#define I2C_DEV_PAGE_SELECT_ADDRESS 0x47
#define I2C_DEV_REGISTER_ADDRESS 0x43
#define I2C_DEV_REGISTER_MAX 0xFFFu
#define I2C_DEV_REGISTER_LOW_MAX 0xFFu

//
// Page flags.
//
#define I2C_DEV_PAGE_DEFAULT 0x01
#define I2C_DEV_PAGE_CONTROL 0x30
#define I2C_DEV_PAGE_EVENT_ENABLE 0xA0
#define I2C_DEV_PAGE_EVENT_ACK 0x13

//
// Registers of the default page.
//
#define I2C_DEV_REG_STATUS 0x05
#define I2C_DEV_STATUS_READY BIT7
#define I2C_DEV_STATUS_RUNNING 0xF0
#define I2C_DEV_STATUS_RUNNING_ALT 0xF2
#define I2C_DEV_REG_ADDRESS_HIGH 0x0F
#define I2C_DEV_REG_ADDRESS_LOW 0x10
#define I2C_DEV_REG_WRITE_BUFFER 0x11
#define I2C_DEV_REG_LENGTH_HIGH 0x31
#define I2C_DEV_REG_LENGTH_LOW 0x32
#define I2C_DEV_REG_COMMAND 0x33
#define I2C_DEV_REG_FLASH_STATUS 0x34
#define I2C_DEV_REG_OPCODE 0x36
#define I2C_DEV_REG_ERASE_OPCODE 0x37
#define I2C_DEV_REG_BUSY 0x38
#define I2C_DEV_REG_ADVANCE 0x40
#define I2C_DEV_REG_FLASH_OPEN 0x4B
#define I2C_DEV_REG_READ_BUFFER 0x60
#define I2C_DEV_REG_UPDATE_MODE 0x89
#define I2C_DEV_REG_EVENT_STATUS0 0x90
#define I2C_DEV_REG_EVENT_STATUS1 0x91
#define I2C_DEV_REG_VERSION 0x98
#define I2C_DEV_REG_BUILD 0x99
#define I2C_DEV_REG_PREPARE 0xFF
#define I2C_DEV_REG_TERMINATOR 0xFF

//
// Registers of the other pages.
//
#define I2C_DEV_REG_CONTROL 0x140
#define I2C_DEV_CONTROL_CLEARED_BIT BIT5
#define I2C_DEV_REG_EVENT_ENABLE 0x44
#define I2C_DEV_EVENT_ENABLE_VALUE 0x40
#define I2C_DEV_REG_EVENT_ACK 0x2F
#define I2C_DEV_EVENT_ACK_VALUE 0x01

//
// Register values.
//
#define I2C_DEV_COMMAND_OPCODE 0x40
#define I2C_DEV_COMMAND_ERASE 0x20
#define I2C_DEV_COMMAND_PROGRAM 0x01
#define I2C_DEV_COMMAND_READ 0x02
#define I2C_DEV_COMMAND_WRITE_STATUS 0x04
#define I2C_DEV_FLASH_UNPROTECTED 0x00
#define I2C_DEV_FLASH_PROTECTED 0xFC
#define I2C_DEV_OPCODE_WRITE_ENABLE 0x06
#define I2C_DEV_OPCODE_SECTOR_ERASE 0x20
#define I2C_DEV_TRANSFER_LENGTH_HIGH 0x00
#define I2C_DEV_TRANSFER_LENGTH_LOW 0x1F
#define I2C_DEV_BUSY_BIT BIT0
#define I2C_DEV_ADVANCE_BIT BIT7
#define I2C_DEV_FLASH_OPEN_BIT BIT0
#define I2C_DEV_UPDATE_MODE_BIT BIT6
#define I2C_DEV_EVENT_BIT BIT1

//
// The device's flash: the program occupies eight 4 KiB sectors; the image's
// last 16 bytes always go to the end of the region.
//
#define I2C_DEV_FLASH_REGION_BASE 0x1000u
#define I2C_DEV_FLASH_SECTOR_SIZE 0x1000u
#define I2C_DEV_FLASH_SECTOR_COUNT 8u
#define I2C_DEV_BLOCK_SIZE 32u
#define I2C_DEV_TAIL_SIZE 16u
#define I2C_DEV_FINAL_BLOCK_ADDRESS 0x8FE0u
#define I2C_DEV_IMAGE_MAX_SIZE (I2C_DEV_FLASH_SECTOR_SIZE * I2C_DEV_FLASH_SECTOR_COUNT)
#define I2C_DEV_IMAGE_MIN_SIZE I2C_DEV_TAIL_SIZE

//
// The image's version: three bytes, most significant first.
//
#define I2C_DEV_IMAGE_VERSION_OFFSET 0x100u
#define I2C_DEV_VERSION_BYTES 3u

//
// Bounds of the device waits, several seconds of polling at 400 kHz: far
// longer than any flash operation of the device takes, so only a device that
// stopped answering reaches them.
//
#define I2C_DEV_READY_POLLS 25000u
#define I2C_DEV_COMMAND_POLLS 10000u

/// Results of I2cDevProgram.
#define I2C_DEV_PROGRAM_DONE 0
#define I2C_DEV_PROGRAM_MISMATCH 2
#define I2C_DEV_PROGRAM_NO_RESPONSE 3

typedef enum {
  I2cDevUpdateRecovery,  ///< The device does not run normally: reprogram whatever its version.
  I2cDevUpdateVersioned, ///< Reprogram only when the image is newer than the device.
} I2C_DEV_UPDATE_MODE;

//
// Register access (I2cDevRegister.cpp).
//

/**
  Write one device register: select its page, then write it.

  @param[in]  Master    The bus.
  @param[in]  Page      Page flags; their low nibble must be 0 for a register above 0xFF.
  @param[in]  Register  Register address, at most 0xFFF.
  @param[in]  Value     The value.

  @retval EFI_SUCCESS      The register write went through.
  @retval EFI_UNSUPPORTED  The address cannot be expressed; nothing was sent.
  @retval others           The bus's status for the register write.
**/
EFI_STATUS EFIAPI I2cDevWriteRegister(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINT8 Page, IN UINT16 Register,
                                      IN UINT8 Value);

/**
  Read one device register: select its page, then write the register's low
  address byte and read one byte after a repeated start.

  @param[in]      Master    The bus.
  @param[in]      Page      Page flags; their low nibble must be 0 for a register above 0xFF.
  @param[in]      Register  Register address, at most 0xFFF.
  @param[in,out]  Value     The value read; left unchanged when the read fails.

  @retval EFI_SUCCESS      Value holds the register.
  @retval EFI_UNSUPPORTED  The address cannot be expressed; nothing was sent.
  @retval others           The bus's status for the register read.
**/
EFI_STATUS EFIAPI I2cDevReadRegister(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINT8 Page, IN UINT16 Register,
                                     IN OUT UINT8 *Value);

//
// Flash access through the device (I2cDevFlash.cpp).
//

/**
  Wait until the device reports ready.

  @param[in]  Master  The bus.

  @retval EFI_SUCCESS  The device is ready.
  @retval EFI_TIMEOUT  The device never became ready.
**/
EFI_STATUS I2cDevWaitReady(IN CONST EFI_I2C_MASTER_PROTOCOL *Master);

/**
  Advance the device's current command until it is done.

  @param[in]  Master  The bus.

  @retval EFI_SUCCESS  The command is done.
  @retval EFI_TIMEOUT  The command never finished.
**/
EFI_STATUS I2cDevWaitCommandDone(IN CONST EFI_I2C_MASTER_PROTOCOL *Master);

/**
  Open the flash to the host and clear its protection.

  @param[in]  Master  The bus.

  @retval EFI_SUCCESS  The flash is writable.
  @retval EFI_TIMEOUT  The device stopped answering.
**/
EFI_STATUS I2cDevFlashUnprotect(IN CONST EFI_I2C_MASTER_PROTOCOL *Master);

/**
  Set the flash's protection and close it to the host.

  @param[in]  Master  The bus.

  @retval EFI_SUCCESS  The flash is protected.
  @retval EFI_TIMEOUT  The device stopped answering.
**/
EFI_STATUS I2cDevFlashProtect(IN CONST EFI_I2C_MASTER_PROTOCOL *Master);

/**
  Close the flash to the host (clear its open bit), whatever state the
  device's last command left it in.

  @param[in]  Master  The bus.
**/
VOID I2cDevFlashClose(IN CONST EFI_I2C_MASTER_PROTOCOL *Master);

/**
  Erase the program region: unprotect, erase its sectors, protect.

  @param[in]  Master  The bus.

  @retval EFI_SUCCESS  The region is erased and the flash protected again.
  @retval EFI_TIMEOUT  The device stopped answering.
**/
EFI_STATUS I2cDevFlashErase(IN CONST EFI_I2C_MASTER_PROTOCOL *Master);

/**
  Program an image into the erased region and verify every block.

  @param[in]  Master  The bus.
  @param[in]  Image   The image.
  @param[in]  Size    Its size: I2C_DEV_IMAGE_MIN_SIZE to I2C_DEV_IMAGE_MAX_SIZE.

  @retval I2C_DEV_PROGRAM_DONE         Programmed, verified and protected.
  @retval I2C_DEV_PROGRAM_MISMATCH     A block read back wrong; the flash is protected again.
  @retval I2C_DEV_PROGRAM_NO_RESPONSE  The device stopped answering.
**/
UINTN I2cDevProgram(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN CONST UINT8 *Image, IN UINTN Size);

//
// The update (I2cDevUpdate.cpp).
//

/**
  Reprogram the device from the image in the firmware volumes and reset the
  system. Returns only when there is nothing to do or the update cannot go on;
  an update abandoned because the device stopped answering in time still
  protects and closes the flash, takes the device out of update mode and
  restores its control register, each step bounded, and does not reset.

  @param[in]  Master  The bus.
  @param[in]  Mode    Recovery or versioned.

  @retval EFI_SUCCESS      No update was needed.
  @retval EFI_NOT_FOUND    No firmware volume holds the image.
  @retval EFI_BAD_BUFFER_SIZE  The image's size is outside the region's limits.
  @retval EFI_TIMEOUT      The device stopped answering in time; the update was abandoned.
**/
EFI_STATUS I2cDevUpdate(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN I2C_DEV_UPDATE_MODE Mode);

/**
  Whether the update-inhibit setting forbids a version-driven update.

  @retval TRUE   The setting is nonzero.
  @retval FALSE  It is zero, or the setting service is absent.
**/
BOOLEAN I2cDevUpdateInhibited(VOID);

#endif
