/** @file
  System flash access through the chipset's SPI host controller.
**/
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>
#include <Library/UefiLib.h>
#include "SpiFlash.h"

//
// Legacy configuration access to the LPC bridge 0:14.3.
//
#define PCI_CONFIG_ADDRESS_PORT 0xCF8
#define PCI_CONFIG_DATA_PORT 0xCFC
#define SPI_BASE_CONFIG_ADDRESS 0x8000A3A0u         ///< register 0xA0: controller base in bits 31:8
#define SPI_WRITE_ENABLE_CONFIG_ADDRESS 0x8000A378u ///< register 0x78: bit 4 lets the flash be written
#define SPI_BASE_MASK 0xFFFFFF00u
#define SPI_BRIDGE_WRITE_ENABLE BIT4
#define SPI_BASE_NOT_READ 0xFFFFFFFFu

//
// Controller registers.
//
#define SPI_REG_CONTROL 0x00
#define SPI_REG_OPCODE 0x45
#define SPI_REG_TRIGGER 0x47
#define SPI_REG_TX_COUNT 0x48
#define SPI_REG_RX_COUNT 0x4B
#define SPI_REG_STATUS 0x4C
#define SPI_REG_ADDRESS_MODE 0x50
#define SPI_REG_ADDRESS_BANK 0x5C
#define SPI_REG_FIFO 0x80
#define SPI_TRIGGER_GO 0x80
#define SPI_STATUS_BUSY BIT31
#define SPI_CONTROL_WRITE_OPEN (BIT22 | BIT23)

//
// Flash commands outside the opcode menu, and status bits.
//
#define SPI_OP_WRITE_DISABLE 0x04
#define SPI_OP_ENTER_4BYTE 0xB7
#define SPI_OP_EXIT_4BYTE 0xE9
#define SPI_OP_READ_STATUS3 0x15
#define SPI_OP_ERASE_4K 0x20
#define SPI_OP_ERASE_32K 0x52
#define SPI_OP_ERASE_64K 0xD8
#define SPI_STATUS1_BUSY BIT0
#define SPI_STATUS1_WRITE_ENABLE BIT1
#define SPI_STATUS3_4BYTE BIT0

#define SPI_PAGE_SIZE 0x100
#define SPI_PROGRAM_CHUNK 68
#define SPI_COMMAND_DELAY_US 10
#define SPI_IO_DELAY_PORT 0x80

//
// Bounds for the busy waits. A command on the wire takes microseconds, so
// 100,000 controller polls are ample; every device poll waits 10 us, so
// 500,000 of them outlast the slowest block erase by far.
//
#define SPI_CONTROLLER_POLL_LIMIT 100000u
#define SPI_DEVICE_POLL_LIMIT 500000u

typedef enum {
  SpiOpcodeReadNoAddress = 0,
  SpiOpcodeWriteNoAddress = 1,
  SpiOpcodeReadWithAddress = 2,
  SpiOpcodeWriteWithAddress = 3
} SPI_OPCODE_KIND;

typedef struct {
  UINT32 Kind;
  UINT32 Opcode;
} SPI_OPCODE_ENTRY;

typedef struct {
  SPI_OPCODE_ENTRY ThreeByte[8];
  SPI_OPCODE_ENTRY FourByte[8];
  UINT8 Prefix[2];
} SPI_OPCODE_MENU;

#define SPI_MENU_READ_STATUS 2
#define SPI_MENU_PAGE_PROGRAM 6
#define SPI_PREFIX_WRITE_ENABLE 0

STATIC CONST SPI_OPCODE_MENU mSpiOpcodeMenu = {{{SpiOpcodeReadNoAddress, 0x9F},
                                                {SpiOpcodeReadWithAddress, 0x03},
                                                {SpiOpcodeReadNoAddress, 0x05},
                                                {SpiOpcodeReadWithAddress, 0x5A},
                                                {SpiOpcodeWriteWithAddress, 0x20},
                                                {SpiOpcodeWriteWithAddress, 0xD8},
                                                {SpiOpcodeWriteWithAddress, 0x02},
                                                {SpiOpcodeWriteNoAddress, 0x01}},
                                               {{SpiOpcodeReadNoAddress, 0x9F},
                                                {SpiOpcodeReadWithAddress, 0x13},
                                                {SpiOpcodeReadNoAddress, 0x05},
                                                {SpiOpcodeReadWithAddress, 0x5A},
                                                {SpiOpcodeWriteWithAddress, 0x21},
                                                {SpiOpcodeWriteWithAddress, 0xD8},
                                                {SpiOpcodeWriteWithAddress, 0x12},
                                                {SpiOpcodeWriteNoAddress, 0x01}},
                                               {0x06, 0x50}};

/// Controller base cached by the open/close pair; all ones until read.
STATIC UINT32 mSpiBase = SPI_BASE_NOT_READ;
/// Control register 0 as SpiOpenForWrite found it.
STATIC UINT32 mSpiSavedControl;

/**
  One I/O cycle of delay after FIFO writes and busy polls.
**/
STATIC VOID SpiIoDelay(VOID) {
  IoRead8(SPI_IO_DELAY_PORT);
}

/**
  Read a configuration dword of 0:14.3 through ports 0xCF8/0xCFC, leaving 0xCF8 as it was.

  @param[in]  ConfigAddress  Value for 0xCF8.

  @return The dword.
**/
STATIC UINT32 SpiConfigRead32(IN UINT32 ConfigAddress) {
  UINT32 Saved;
  UINT32 Value;

  Saved = IoRead32(PCI_CONFIG_ADDRESS_PORT);
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, ConfigAddress);
  Value = IoRead32(PCI_CONFIG_DATA_PORT);
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, Saved);
  return Value;
}

/**
  Read a configuration byte of 0:14.3, leaving 0xCF8 as it was.

  @param[in]  ConfigAddress  Value for 0xCF8 (dword aligned register).

  @return The byte at the register.
**/
STATIC UINT8 SpiConfigRead8(IN UINT32 ConfigAddress) {
  UINT32 Saved;
  UINT8 Value;

  Saved = IoRead32(PCI_CONFIG_ADDRESS_PORT);
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, ConfigAddress);
  Value = IoRead8(PCI_CONFIG_DATA_PORT);
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, Saved);
  return Value;
}

/**
  Write a configuration byte of 0:14.3, leaving 0xCF8 as it was.

  @param[in]  ConfigAddress  Value for 0xCF8 (dword aligned register).
  @param[in]  Value          The byte.
**/
STATIC VOID SpiConfigWrite8(IN UINT32 ConfigAddress, IN UINT8 Value) {
  UINT32 Saved;

  Saved = IoRead32(PCI_CONFIG_ADDRESS_PORT);
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, ConfigAddress);
  IoWrite8(PCI_CONFIG_DATA_PORT, Value);
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, Saved);
}

/**
  The controller's register base, read from the LPC bridge.

  @return The base address.
**/
STATIC UINTN SpiFindBase(VOID) {
  return SpiConfigRead32(SPI_BASE_CONFIG_ADDRESS) & SPI_BASE_MASK;
}

/**
  Wait until the controller has no command on the wire.

  @param[in]  Base  Controller base.

  @retval EFI_SUCCESS       Idle.
  @retval EFI_DEVICE_ERROR  Still busy after the poll limit.
**/
STATIC EFI_STATUS SpiWaitControllerIdle(IN UINTN Base) {
  UINT32 Polls;
  BOOLEAN Busy;

  for (Polls = 0; Polls < SPI_CONTROLLER_POLL_LIMIT; Polls++) {
    Busy = (MmioRead32(Base + SPI_REG_STATUS) & SPI_STATUS_BUSY) != 0;
    SpiIoDelay();
    if (!Busy) {
      return EFI_SUCCESS;
    }
  }
  return EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI SpiExecute(IN UINT8 Opcode, IN CONST UINT8 *TxBuffer OPTIONAL, IN UINT8 TxCount,
                             OUT UINT8 *RxBuffer OPTIONAL, IN OUT UINT8 *RxCount OPTIONAL) {
  UINTN Base;
  UINTN Index;
  UINT8 Rx;
  EFI_STATUS Status;

  if (TxCount > MAX_SPI_FIFO_DATA_SIZE) {
    return EFI_BAD_BUFFER_SIZE;
  }
  Base = SpiFindBase();
  if (TxCount != 0 && TxBuffer != NULL) {
    for (Index = 0; Index < TxCount; Index++) {
      MmioWrite8(Base + SPI_REG_FIFO + Index, TxBuffer[Index]);
      SpiIoDelay();
    }
  }

  Status = SpiWaitControllerIdle(Base);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Rx = (RxCount == NULL) ? 0 : *RxCount;
  if (Rx > MAX_SPI_FIFO_DATA_SIZE - TxCount) {
    Rx = (UINT8)(MAX_SPI_FIFO_DATA_SIZE - TxCount);
  }
  MmioWrite8(Base + SPI_REG_TX_COUNT, TxCount);
  MmioWrite8(Base + SPI_REG_RX_COUNT, Rx);
  MmioWrite8(Base + SPI_REG_OPCODE, Opcode);
  MmioWrite8(Base + SPI_REG_TRIGGER, SPI_TRIGGER_GO);
  Status = SpiWaitControllerIdle(Base);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  //
  // The count changes only with the bytes it describes: a caller that got
  // none keeps what it asked for.
  //
  if (Rx != 0 && RxBuffer != NULL) {
    for (Index = 0; Index < Rx; Index++) {
      RxBuffer[Index] = MmioRead8(Base + SPI_REG_FIFO + TxCount + Index);
    }
    *RxCount = Rx;
  }
  return EFI_SUCCESS;
}

/**
  Read status register 1.

  @param[out]  Status1  The register.

  @retval EFI_SUCCESS  Read.
  @retval others       The command failed.
**/
STATIC EFI_STATUS SpiReadStatus(OUT UINT8 *Status1) {
  UINT8 Count;

  Count = 1;
  *Status1 = 0;
  return SpiExecute((UINT8)mSpiOpcodeMenu.FourByte[SPI_MENU_READ_STATUS].Opcode, NULL, 0, Status1, &Count);
}

/**
  Poll status register 1 until the device is no longer busy, 10 us apart.

  @retval EFI_SUCCESS       Idle.
  @retval EFI_DEVICE_ERROR  Still busy after the poll limit.
  @retval others            A status read failed.
**/
STATIC EFI_STATUS SpiWaitDeviceIdle(VOID) {
  UINT32 Polls;
  UINT8 Status1;
  EFI_STATUS Status;

  for (Polls = 0; Polls < SPI_DEVICE_POLL_LIMIT; Polls++) {
    Status = SpiReadStatus(&Status1);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if ((Status1 & SPI_STATUS1_BUSY) == 0) {
      return EFI_SUCCESS;
    }
    MicroSecondDelay(SPI_COMMAND_DELAY_US);
  }
  return EFI_DEVICE_ERROR;
}

/**
  Set the write-enable latch, sending write enable whenever the device is idle.

  @retval EFI_SUCCESS       The latch is set.
  @retval EFI_DEVICE_ERROR  It never was within the poll limit.
  @retval others            A command failed.
**/
STATIC EFI_STATUS SpiWriteEnable(VOID) {
  UINT32 Polls;
  UINT8 Status1;
  EFI_STATUS Status;

  for (Polls = 0; Polls < SPI_DEVICE_POLL_LIMIT; Polls++) {
    Status = SpiReadStatus(&Status1);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if ((Status1 & SPI_STATUS1_BUSY) == 0) {
      MicroSecondDelay(SPI_COMMAND_DELAY_US);
      Status = SpiExecute(mSpiOpcodeMenu.Prefix[SPI_PREFIX_WRITE_ENABLE], NULL, 0, NULL, NULL);
      if (EFI_ERROR(Status)) {
        return Status;
      }
      MicroSecondDelay(SPI_COMMAND_DELAY_US);
      Status = SpiReadStatus(&Status1);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
    if ((Status1 & SPI_STATUS1_WRITE_ENABLE) != 0) {
      return EFI_SUCCESS;
    }
  }
  return EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI SpiSetAddressMode(IN UINT8 Opcode) {
  UINT8 Status3;
  UINT8 Count;
  EFI_STATUS Status;

  Status = SpiExecute(mSpiOpcodeMenu.Prefix[SPI_PREFIX_WRITE_ENABLE], NULL, 0, NULL, NULL);
  if (!EFI_ERROR(Status)) {
    Status = SpiExecute(Opcode, NULL, 0, NULL, NULL);
  }
  if (!EFI_ERROR(Status)) {
    Status = SpiExecute(SPI_OP_WRITE_DISABLE, NULL, 0, NULL, NULL);
  }
  Status3 = 0;
  Count = 1;
  if (!EFI_ERROR(Status)) {
    Status = SpiExecute(SPI_OP_READ_STATUS3, NULL, 0, &Status3, &Count);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }

  if (Opcode == SPI_OP_ENTER_4BYTE) {
    return ((Status3 & SPI_STATUS3_4BYTE) != 0) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
  }
  if ((Status3 & SPI_STATUS3_4BYTE) != 0) {
    return EFI_DEVICE_ERROR;
  }
  Print(u"Current mode is 3-byte address mode!\n");
  return EFI_SUCCESS;
}

/**
  Whether the controller drives the flash with 4-byte addresses.

  @return TRUE in 4-byte mode.
**/
STATIC BOOLEAN SpiUsesFourByteAddresses(VOID) {
  return (MmioRead8(SpiFindBase() + SPI_REG_ADDRESS_MODE) & BIT0) != 0;
}

/**
  Lay out the address bytes of a command, most significant first.

  @param[in]   Address    Linear flash address.
  @param[in]   FourByte   4-byte mode: 32 bits with the controller's bank bit as bit 24.
  @param[out]  Bytes      At least 4 bytes.

  @return Number of address bytes (3 or 4).
**/
STATIC UINT8 SpiAddressBytes(IN UINT32 Address, IN BOOLEAN FourByte, OUT UINT8 *Bytes) {
  if (!FourByte) {
    Bytes[0] = (UINT8)(Address >> 16);
    Bytes[1] = (UINT8)(Address >> 8);
    Bytes[2] = (UINT8)Address;
    return 3;
  }
  if ((MmioRead8(SpiFindBase() + SPI_REG_ADDRESS_BANK) & BIT0) != 0) {
    Address |= BIT24;
  }
  Bytes[0] = (UINT8)(Address >> 24);
  Bytes[1] = (UINT8)(Address >> 16);
  Bytes[2] = (UINT8)(Address >> 8);
  Bytes[3] = (UINT8)Address;
  return 4;
}

EFI_STATUS EFIAPI SpiEraseBlock(IN UINT32 Address, IN OUT UINT64 *Size) {
  BOOLEAN FourByte;
  UINT8 Frame[MAX_SPI_FIFO_DATA_SIZE];
  UINT8 FrameSize;
  UINT8 Opcode;
  UINT64 Done;
  EFI_STATUS Status;
  EFI_STATUS ExitStatus;

  FourByte = SpiUsesFourByteAddresses();
  if (FourByte) {
    Status = SpiSetAddressMode(SPI_OP_ENTER_4BYTE);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }

  Done = 0;
  Status = EFI_SUCCESS;
  if (*Size != 0) {
    Status = SpiWriteEnable();
    if (!EFI_ERROR(Status)) {
      if (*Size == SIZE_32KB) {
        Opcode = SPI_OP_ERASE_32K;
      } else if (*Size == SIZE_64KB) {
        Opcode = SPI_OP_ERASE_64K;
      } else {
        Opcode = SPI_OP_ERASE_4K;
      }
      FrameSize = SpiAddressBytes(Address, FourByte, Frame);
      Status = SpiExecute(Opcode, Frame, FrameSize, NULL, NULL);
    }
    if (!EFI_ERROR(Status)) {
      AsmWbinvd();
      MicroSecondDelay(SPI_COMMAND_DELAY_US);
      Status = SpiWaitDeviceIdle();
      MemoryFence();
    }
    if (!EFI_ERROR(Status)) {
      Done = *Size;
    }
  }

  if (FourByte) {
    ExitStatus = SpiSetAddressMode(SPI_OP_EXIT_4BYTE);
    if (EFI_ERROR(ExitStatus)) {
      return ExitStatus;
    }
  }
  *Size = Done;
  return Status;
}

EFI_STATUS EFIAPI SpiProgram(IN UINT32 Address, IN OUT UINT32 *Size, IN CONST UINT8 *Source) {
  BOOLEAN FourByte;
  UINT8 Frame[MAX_SPI_FIFO_DATA_SIZE];
  UINT8 AddressSize;
  UINT32 Remaining;
  UINT32 Chunk;
  UINT32 DataSize;
  EFI_STATUS Status;

  FourByte = SpiUsesFourByteAddresses();
  if (FourByte) {
    Status = SpiSetAddressMode(SPI_OP_ENTER_4BYTE);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }

  Status = EFI_SUCCESS;
  Remaining = *Size;
  while (Remaining != 0) {
    Chunk = SPI_PAGE_SIZE - (Address & (SPI_PAGE_SIZE - 1));
    if (Chunk > Remaining) {
      Chunk = Remaining;
    }
    DataSize = (Chunk < SPI_PROGRAM_CHUNK) ? Chunk : SPI_PROGRAM_CHUNK;

    Status = SpiWriteEnable();
    if (EFI_ERROR(Status)) {
      break;
    }
    MicroSecondDelay(SPI_COMMAND_DELAY_US);
    AddressSize = SpiAddressBytes(Address, FourByte, Frame);
    if (AddressSize + DataSize > MAX_SPI_FIFO_DATA_SIZE) {
      Print(u"SizeIn > MAX_SPI_FIFO_DATA_SIZE\n");
      Status = EFI_BAD_BUFFER_SIZE;
      break;
    }
    CopyMem(Frame + AddressSize, Source, DataSize);
    Status = SpiExecute((UINT8)mSpiOpcodeMenu.ThreeByte[SPI_MENU_PAGE_PROGRAM].Opcode, Frame,
                        (UINT8)(AddressSize + DataSize), NULL, NULL);
    if (EFI_ERROR(Status)) {
      break;
    }
    MicroSecondDelay(SPI_COMMAND_DELAY_US);
    Status = SpiWaitDeviceIdle();
    MemoryFence();
    if (EFI_ERROR(Status)) {
      break;
    }
    Address += DataSize;
    Source += DataSize;
    Remaining -= DataSize;
  }

  AsmWbinvd();
  *Size -= Remaining;
  return Status;
}

EFI_STATUS EFIAPI SpiOpenForWrite(VOID) {
  mSpiBase = (UINT32)SpiFindBase();
  mSpiSavedControl = MmioRead32(mSpiBase + SPI_REG_CONTROL);
  MmioWrite32(mSpiBase + SPI_REG_CONTROL, mSpiSavedControl | SPI_CONTROL_WRITE_OPEN);
  SpiConfigWrite8(SPI_WRITE_ENABLE_CONFIG_ADDRESS,
                  (UINT8)(SpiConfigRead8(SPI_WRITE_ENABLE_CONFIG_ADDRESS) | SPI_BRIDGE_WRITE_ENABLE));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SpiCloseForWrite(VOID) {
  if (mSpiBase == SPI_BASE_NOT_READ) {
    mSpiBase = (UINT32)SpiFindBase();
  }
  MmioWrite32(mSpiBase + SPI_REG_CONTROL, mSpiSavedControl);
  return EFI_SUCCESS;
}
