/** @file
  The device's own flash, reached through its command registers: protection,
  sector erase, block program and read-back.

  The device's waits are bounded: a device that stops answering must not
  hang the boot. Every step reports EFI_TIMEOUT then, and the callers stop
  sending commands.
**/
#include <Library/BaseMemoryLib.h>
#include "I2cDevUpdateDxe.h"

/// One register write of a command sequence.
typedef struct {
  UINT16 Register;
  UINT8 Value;
} I2C_DEV_REGISTER_VALUE;

/**
  Write a sequence of default-page registers in order.

  @param[in]  Master  The bus.
  @param[in]  Writes  The registers and values.
  @param[in]  Count   How many.
**/
STATIC VOID I2cDevWriteSequence(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN CONST I2C_DEV_REGISTER_VALUE *Writes,
                                IN UINTN Count) {
  UINTN Index;

  for (Index = 0; Index < Count; Index++) {
    I2cDevWriteRegister(Master, I2C_DEV_PAGE_DEFAULT, Writes[Index].Register, Writes[Index].Value);
  }
}

/**
  Read-modify-write a default-page register.

  @param[in]  Master  The bus.
  @param[in]  Register  The register.
  @param[in]  Clear   Bits to clear.
  @param[in]  Set     Bits to set.
**/
STATIC VOID I2cDevUpdateBits(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINT16 Register, IN UINT8 Clear,
                             IN UINT8 Set) {
  UINT8 Value;

  Value = 0;
  I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, Register, &Value);
  I2cDevWriteRegister(Master, I2C_DEV_PAGE_DEFAULT, Register, (UINT8)((Value & ~Clear) | Set));
}

EFI_STATUS I2cDevWaitReady(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  UINT8 Status;
  UINT32 Poll;

  Status = 0;
  for (Poll = 0; Poll < I2C_DEV_READY_POLLS; Poll++) {
    I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_STATUS, &Status);
    if ((Status & I2C_DEV_STATUS_READY) != 0) {
      return EFI_SUCCESS;
    }
  }
  return EFI_TIMEOUT;
}

EFI_STATUS I2cDevWaitCommandDone(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  UINT8 Advance;
  UINT8 Busy;
  UINT32 Poll;

  Advance = 0;
  Busy = 0;
  for (Poll = 0; Poll < I2C_DEV_COMMAND_POLLS; Poll++) {
    I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_ADVANCE, &Advance);
    I2cDevWriteRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_ADVANCE, (UINT8)(Advance | I2C_DEV_ADVANCE_BIT));
    I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_BUSY, &Busy);
    if ((Busy & I2C_DEV_BUSY_BIT) == 0) {
      return EFI_SUCCESS;
    }
  }
  return EFI_TIMEOUT;
}

/**
  Final handshake of a flash status change: advance the command once more,
  read the busy register and wait for the device.

  @param[in]  Master  The bus.

  @retval EFI_SUCCESS  The device is ready.
  @retval EFI_TIMEOUT  It never became ready.
**/
STATIC EFI_STATUS I2cDevFinishStatusChange(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  UINT8 Busy;

  I2cDevUpdateBits(Master, I2C_DEV_REG_ADVANCE, 0, I2C_DEV_ADVANCE_BIT);
  Busy = 0;
  I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_BUSY, &Busy);
  return I2cDevWaitReady(Master);
}

/**
  Open the flash and write its status register.

  @param[in]  Master      The bus.
  @param[in]  FlashStatus The flash status value.

  @retval EFI_SUCCESS  The status write is done.
  @retval EFI_TIMEOUT  The device stopped answering.
**/
STATIC EFI_STATUS I2cDevWriteFlashStatus(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINT8 FlashStatus) {
  I2C_DEV_REGISTER_VALUE Writes[] = {
      {I2C_DEV_REG_OPCODE, I2C_DEV_OPCODE_WRITE_ENABLE},
      {I2C_DEV_REG_COMMAND, I2C_DEV_COMMAND_OPCODE},
      {I2C_DEV_REG_FLASH_STATUS, FlashStatus},
      {I2C_DEV_REG_COMMAND, I2C_DEV_COMMAND_WRITE_STATUS},
  };

  I2cDevUpdateBits(Master, I2C_DEV_REG_FLASH_OPEN, 0, I2C_DEV_FLASH_OPEN_BIT);
  if (EFI_ERROR(I2cDevWaitReady(Master))) {
    return EFI_TIMEOUT;
  }
  I2cDevWriteSequence(Master, Writes, ARRAY_SIZE(Writes));
  return I2cDevWaitCommandDone(Master);
}

EFI_STATUS I2cDevFlashUnprotect(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  if (EFI_ERROR(I2cDevWriteFlashStatus(Master, I2C_DEV_FLASH_UNPROTECTED))) {
    return EFI_TIMEOUT;
  }
  if (EFI_ERROR(I2cDevWaitReady(Master))) {
    return EFI_TIMEOUT;
  }
  return I2cDevFinishStatusChange(Master);
}

EFI_STATUS I2cDevFlashProtect(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  if (EFI_ERROR(I2cDevWriteFlashStatus(Master, I2C_DEV_FLASH_PROTECTED))) {
    return EFI_TIMEOUT;
  }
  I2cDevFlashClose(Master);
  if (EFI_ERROR(I2cDevWaitReady(Master))) {
    return EFI_TIMEOUT;
  }
  return I2cDevFinishStatusChange(Master);
}

VOID I2cDevFlashClose(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  I2cDevUpdateBits(Master, I2C_DEV_REG_FLASH_OPEN, I2C_DEV_FLASH_OPEN_BIT, 0);
}

EFI_STATUS I2cDevFlashErase(IN CONST EFI_I2C_MASTER_PROTOCOL *Master) {
  UINT32 Sector;
  UINT32 Address;

  if (EFI_ERROR(I2cDevFlashUnprotect(Master))) {
    return EFI_TIMEOUT;
  }
  for (Sector = 0; Sector < I2C_DEV_FLASH_SECTOR_COUNT; Sector++) {
    Address = I2C_DEV_FLASH_REGION_BASE + Sector * I2C_DEV_FLASH_SECTOR_SIZE;
    I2C_DEV_REGISTER_VALUE Writes[] = {
        {I2C_DEV_REG_OPCODE, I2C_DEV_OPCODE_WRITE_ENABLE},
        {I2C_DEV_REG_COMMAND, I2C_DEV_COMMAND_OPCODE},
        {I2C_DEV_REG_ADDRESS_LOW, 0x00},
        {I2C_DEV_REG_ADDRESS_HIGH, (UINT8)(Address >> 8)},
        {I2C_DEV_REG_ERASE_OPCODE, I2C_DEV_OPCODE_SECTOR_ERASE},
        {I2C_DEV_REG_COMMAND, I2C_DEV_COMMAND_ERASE},
    };
    I2cDevWriteSequence(Master, Writes, ARRAY_SIZE(Writes));
    if (EFI_ERROR(I2cDevWaitCommandDone(Master)) || EFI_ERROR(I2cDevWaitReady(Master))) {
      return EFI_TIMEOUT;
    }
  }
  return I2cDevFlashProtect(Master);
}

/**
  Point the device at a flash address for a 32-byte transfer.

  @param[in]  Master   The bus.
  @param[in]  Address  Flash address.
**/
STATIC VOID I2cDevSetTransfer(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINT32 Address) {
  I2C_DEV_REGISTER_VALUE Writes[] = {
      {I2C_DEV_REG_ADDRESS_HIGH, (UINT8)(Address >> 8)},
      {I2C_DEV_REG_ADDRESS_LOW, (UINT8)(Address & 0xFF)},
      {I2C_DEV_REG_LENGTH_HIGH, I2C_DEV_TRANSFER_LENGTH_HIGH},
      {I2C_DEV_REG_LENGTH_LOW, I2C_DEV_TRANSFER_LENGTH_LOW},
  };

  I2cDevWriteSequence(Master, Writes, ARRAY_SIZE(Writes));
}

/**
  Program one 32-byte block.

  @param[in]  Master   The bus.
  @param[in]  Address  Flash address.
  @param[in]  Block    The 32 bytes (0xFF where nothing is to be written).

  @retval EFI_SUCCESS  Programmed.
  @retval EFI_TIMEOUT  The device stopped answering.
**/
STATIC EFI_STATUS I2cDevProgramBlock(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINT32 Address,
                                     IN CONST UINT8 *Block) {
  UINT32 Index;

  I2cDevWriteRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_OPCODE, I2C_DEV_OPCODE_WRITE_ENABLE);
  I2cDevWriteRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_COMMAND, I2C_DEV_COMMAND_OPCODE);
  I2cDevSetTransfer(Master, Address);
  for (Index = 0; Index < I2C_DEV_BLOCK_SIZE; Index++) {
    I2cDevWriteRegister(Master, I2C_DEV_PAGE_DEFAULT, (UINT16)(I2C_DEV_REG_WRITE_BUFFER + Index), Block[Index]);
  }
  if (EFI_ERROR(I2cDevWaitCommandDone(Master))) {
    return EFI_TIMEOUT;
  }
  I2cDevWriteRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_COMMAND, I2C_DEV_COMMAND_PROGRAM);
  if (EFI_ERROR(I2cDevWaitCommandDone(Master))) {
    return EFI_TIMEOUT;
  }
  return I2cDevWaitReady(Master);
}

/**
  Read a block back and compare part of it.

  @param[in]  Master   The bus.
  @param[in]  Address  Flash address.
  @param[in]  Block    The 32 bytes that were programmed.
  @param[in]  First    First byte to compare.
  @param[in]  Count    How many bytes to compare.

  @retval EFI_SUCCESS         The bytes match.
  @retval EFI_CRC_ERROR       A byte differs.
  @retval EFI_TIMEOUT         The device stopped answering.
**/
STATIC EFI_STATUS I2cDevVerifyBlock(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINT32 Address, IN CONST UINT8 *Block,
                                    IN UINT32 First, IN UINT32 Count) {
  UINT32 Index;
  UINT8 Value;

  I2cDevSetTransfer(Master, Address);
  I2cDevWriteRegister(Master, I2C_DEV_PAGE_DEFAULT, I2C_DEV_REG_COMMAND, I2C_DEV_COMMAND_READ);
  if (EFI_ERROR(I2cDevWaitReady(Master))) {
    return EFI_TIMEOUT;
  }
  Value = 0;
  for (Index = First; Index < First + Count; Index++) {
    I2cDevReadRegister(Master, I2C_DEV_PAGE_DEFAULT, (UINT16)(I2C_DEV_REG_READ_BUFFER + Index), &Value);
    if (Value != Block[Index]) {
      return EFI_CRC_ERROR;
    }
  }
  return EFI_SUCCESS;
}

/**
  Program a block and verify part of it.

  @param[in]  Master   The bus.
  @param[in]  Address  Flash address.
  @param[in]  Block    The 32 bytes to program.
  @param[in]  First    First byte to compare.
  @param[in]  Count    How many bytes to compare.

  @retval EFI_SUCCESS    Programmed and verified.
  @retval EFI_CRC_ERROR  The read-back differs.
  @retval EFI_TIMEOUT    The device stopped answering.
**/
STATIC EFI_STATUS I2cDevWriteBlock(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINT32 Address, IN CONST UINT8 *Block,
                                   IN UINT32 First, IN UINT32 Count) {
  if (EFI_ERROR(I2cDevProgramBlock(Master, Address, Block))) {
    return EFI_TIMEOUT;
  }
  return I2cDevVerifyBlock(Master, Address, Block, First, Count);
}

/**
  Map a block's failure to the program result, protecting the flash again
  after a mismatch.

  @param[in]  Master  The bus.
  @param[in]  Status  What the block write returned (an error).

  @return I2C_DEV_PROGRAM_MISMATCH or I2C_DEV_PROGRAM_NO_RESPONSE.
**/
STATIC UINTN I2cDevAbandonProgram(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN EFI_STATUS Status) {
  if (Status == EFI_TIMEOUT) {
    return I2C_DEV_PROGRAM_NO_RESPONSE;
  }
  if (EFI_ERROR(I2cDevFlashProtect(Master))) {
    return I2C_DEV_PROGRAM_NO_RESPONSE;
  }
  return I2C_DEV_PROGRAM_MISMATCH;
}

UINTN I2cDevProgram(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN CONST UINT8 *Image, IN UINTN Size) {
  UINTN Blocks;
  UINTN Tail;
  UINTN Index;
  UINT32 Address;
  UINT8 Block[I2C_DEV_BLOCK_SIZE];
  EFI_STATUS Status;

  Blocks = Size / I2C_DEV_BLOCK_SIZE;
  Tail = Size % I2C_DEV_BLOCK_SIZE;
  if (Tail == 0 && Blocks > 0) {
    Blocks--;
    Tail = I2C_DEV_BLOCK_SIZE;
  }

  if (EFI_ERROR(I2cDevFlashUnprotect(Master)) || EFI_ERROR(I2cDevWaitReady(Master))) {
    return I2C_DEV_PROGRAM_NO_RESPONSE;
  }

  for (Index = 0; Index < Blocks; Index++) {
    Address = (UINT32)(I2C_DEV_FLASH_REGION_BASE + Index * I2C_DEV_BLOCK_SIZE);
    Status = I2cDevWriteBlock(Master, Address, Image + Index * I2C_DEV_BLOCK_SIZE, 0, I2C_DEV_BLOCK_SIZE);
    if (EFI_ERROR(Status)) {
      return I2cDevAbandonProgram(Master, Status);
    }
  }

  //
  // A tail longer than the final block's 16 bytes gets its first 16 bytes
  // in place; the rest of it is among the last 16 bytes of the image.
  //
  if (Tail > I2C_DEV_TAIL_SIZE) {
    Address = (UINT32)(I2C_DEV_FLASH_REGION_BASE + Blocks * I2C_DEV_BLOCK_SIZE);
    SetMem(Block, sizeof(Block), 0xFF);
    CopyMem(Block, Image + Blocks * I2C_DEV_BLOCK_SIZE, I2C_DEV_TAIL_SIZE);
    Status = I2cDevWriteBlock(Master, Address, Block, 0, I2C_DEV_TAIL_SIZE);
    if (EFI_ERROR(Status)) {
      return I2cDevAbandonProgram(Master, Status);
    }
  }

  //
  // The image's last 16 bytes always end the region, written last.
  //
  SetMem(Block, sizeof(Block), 0xFF);
  CopyMem(Block + I2C_DEV_BLOCK_SIZE - I2C_DEV_TAIL_SIZE, Image + Size - I2C_DEV_TAIL_SIZE, I2C_DEV_TAIL_SIZE);
  Status = I2cDevWriteBlock(Master, I2C_DEV_FINAL_BLOCK_ADDRESS, Block, I2C_DEV_BLOCK_SIZE - I2C_DEV_TAIL_SIZE,
                            I2C_DEV_TAIL_SIZE);
  if (EFI_ERROR(Status)) {
    return I2cDevAbandonProgram(Master, Status);
  }

  if (EFI_ERROR(I2cDevFlashProtect(Master))) {
    return I2C_DEV_PROGRAM_NO_RESPONSE;
  }
  return I2C_DEV_PROGRAM_DONE;
}
