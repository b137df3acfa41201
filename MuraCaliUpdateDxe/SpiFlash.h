/** @file
  System flash access through the chipset's SPI host controller: commands go
  out through the controller's 72-byte FIFO, with write enabling, 3- and
  4-byte addressing, block erase and page-split programming.
**/
#ifndef MURA_CALI_SPI_FLASH_H_
#define MURA_CALI_SPI_FLASH_H_

#include <Uefi.h>

/// Bytes of address and data one command can carry.
#define MAX_SPI_FIFO_DATA_SIZE 72

/**
  Run one SPI command through the controller's FIFO.

  @param[in]      Opcode   The SPI opcode.
  @param[in]      TxBuffer Bytes sent after the opcode; may be NULL.
  @param[in]      TxCount  Number of bytes to send.
  @param[out]     RxBuffer Receives the answer; may be NULL.
  @param[in,out]  RxCount  In: bytes wanted; out: bytes received, set only when bytes were
                           copied into RxBuffer (otherwise left as it was). May be NULL.

  @retval EFI_SUCCESS           The command ran.
  @retval EFI_BAD_BUFFER_SIZE   TxCount exceeds the FIFO.
  @retval EFI_DEVICE_ERROR      The controller stayed busy.
**/
EFI_STATUS EFIAPI SpiExecute(IN UINT8 Opcode, IN CONST UINT8 *TxBuffer OPTIONAL, IN UINT8 TxCount,
                             OUT UINT8 *RxBuffer OPTIONAL, IN OUT UINT8 *RxCount OPTIONAL);

/**
  Switch the flash into (0xB7) or out of (0xE9) 4-byte address mode and check it.

  @param[in]  Opcode  0xB7 or 0xE9.

  @retval EFI_SUCCESS       The device is in the requested mode.
  @retval EFI_DEVICE_ERROR  It is not.
**/
EFI_STATUS EFIAPI SpiSetAddressMode(IN UINT8 Opcode);

/**
  Erase the block at Address: 32 KiB for a size of 0x8000, 64 KiB for 0x10000, 4 KiB otherwise.

  @param[in]      Address  Linear flash address.
  @param[in,out]  Size     In: bytes to erase; out: bytes erased.

  @retval EFI_SUCCESS       Erased.
  @retval others            The address-mode switch, a status read or the busy wait failed.
**/
EFI_STATUS EFIAPI SpiEraseBlock(IN UINT32 Address, IN OUT UINT64 *Size);

/**
  Program bytes, split at 256-byte pages and into commands of at most 68 data bytes.

  @param[in]      Address  Linear flash address.
  @param[in,out]  Size     In: bytes to program; out: bytes programmed.
  @param[in]      Source   The bytes.

  @retval EFI_SUCCESS          Programmed.
  @retval EFI_BAD_BUFFER_SIZE  A command would not fit the FIFO.
  @retval others               The address-mode switch, a status read or a busy wait failed.
**/
EFI_STATUS EFIAPI SpiProgram(IN UINT32 Address, IN OUT UINT32 *Size, IN CONST UINT8 *Source);

/**
  Open the flash for writing: set the controller's write bits and the bridge's write enable.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS EFIAPI SpiOpenForWrite(VOID);

/**
  Restore the controller's control register saved by SpiOpenForWrite.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS EFIAPI SpiCloseForWrite(VOID);

#endif
