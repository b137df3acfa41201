/** @file
  Register access of the device over the I2C master protocol: every access
  selects the register's page first, then writes or reads the register.

  Kept free of other library calls so that the access rules can be checked
  on their own.
**/
#include "I2cDevUpdateDxe.h"

/// A request of two operations: the register's address, then its value.
typedef struct {
  UINTN OperationCount;
  EFI_I2C_OPERATION Operation[2];
} I2C_DEV_READ_PACKET;

static_assert(OFFSET_OF(I2C_DEV_READ_PACKET, Operation) == OFFSET_OF(EFI_I2C_REQUEST_PACKET, Operation),
              "two-operation request layout");

/**
  Whether a page and register can be addressed: the register has 12 bits,
  and its high nibble shares the page byte with the flags' low nibble.

  @param[in]  Page      Page flags.
  @param[in]  Register  Register address.

  @retval TRUE   The pair can be sent.
  @retval FALSE  It cannot.
**/
STATIC BOOLEAN I2cDevAddressValid(IN UINT8 Page, IN UINT16 Register) {
  if (Register > I2C_DEV_REGISTER_MAX) {
    return FALSE;
  }
  if (Register > I2C_DEV_REGISTER_LOW_MAX && (Page & 0x0F) != 0) {
    return FALSE;
  }
  return TRUE;
}

/**
  Send one synchronous write of a few bytes.

  @param[in]  Master   The bus.
  @param[in]  Address  Target address.
  @param[in]  Bytes    The bytes.
  @param[in]  Length   How many.

  @return The bus's status.
**/
STATIC EFI_STATUS I2cDevSendBytes(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINTN Address, IN UINT8 *Bytes,
                                  IN UINT32 Length) {
  EFI_I2C_REQUEST_PACKET Packet;

  Packet.OperationCount = 1;
  Packet.Operation[0].Flags = 0;
  Packet.Operation[0].LengthInBytes = Length;
  Packet.Operation[0].Buffer = Bytes;
  return Master->StartRequest(Master, Address, &Packet, NULL, NULL);
}

/**
  Select a register's page. The device answers the page write without
  anything worth checking; the register request that follows tells.

  @param[in]  Master    The bus.
  @param[in]  Page      Page flags.
  @param[in]  Register  Register address.
**/
STATIC VOID I2cDevSelectPage(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINT8 Page, IN UINT16 Register) {
  UINT8 Bytes[2];

  Bytes[0] = 0x00;
  Bytes[1] = (UINT8)(Page | (Register >> 8));
  I2cDevSendBytes(Master, I2C_DEV_PAGE_SELECT_ADDRESS, Bytes, sizeof(Bytes));
}

EFI_STATUS EFIAPI I2cDevWriteRegister(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINT8 Page, IN UINT16 Register,
                                      IN UINT8 Value) {
  UINT8 Bytes[2];

  if (!I2cDevAddressValid(Page, Register)) {
    return EFI_UNSUPPORTED;
  }
  I2cDevSelectPage(Master, Page, Register);
  Bytes[0] = (UINT8)(Register & 0xFF);
  Bytes[1] = Value;
  return I2cDevSendBytes(Master, I2C_DEV_REGISTER_ADDRESS, Bytes, sizeof(Bytes));
}

EFI_STATUS EFIAPI I2cDevReadRegister(IN CONST EFI_I2C_MASTER_PROTOCOL *Master, IN UINT8 Page, IN UINT16 Register,
                                     IN OUT UINT8 *Value) {
  I2C_DEV_READ_PACKET Packet;
  UINT8 Low;
  UINT8 Data;
  EFI_STATUS Status;

  if (!I2cDevAddressValid(Page, Register)) {
    return EFI_UNSUPPORTED;
  }
  I2cDevSelectPage(Master, Page, Register);
  Low = (UINT8)(Register & 0xFF);
  Data = 0;
  Packet.OperationCount = 2;
  Packet.Operation[0].Flags = 0;
  Packet.Operation[0].LengthInBytes = 1;
  Packet.Operation[0].Buffer = &Low;
  Packet.Operation[1].Flags = I2C_FLAG_READ;
  Packet.Operation[1].LengthInBytes = 1;
  Packet.Operation[1].Buffer = &Data;
  Status = Master->StartRequest(Master, I2C_DEV_REGISTER_ADDRESS, (EFI_I2C_REQUEST_PACKET *)&Packet, NULL, NULL);
  if (!EFI_ERROR(Status)) {
    *Value = Data;
  }
  return Status;
}
