/** @file
  I2C master protocol: one I2C bus controller, driven with request packets of
  read and write operations (a repeated START separates the operations of one
  request).
**/
#ifndef PLATFORM_PROTOCOL_I2C_MASTER_H_
#define PLATFORM_PROTOCOL_I2C_MASTER_H_

#include <Uefi/UefiBaseType.h>

#define EFI_I2C_MASTER_PROTOCOL_GUID                                                                                   \
  {                                                                                                                    \
    0xcd72881f, 0x45b5, 0x4feb, {                                                                                      \
      0x98, 0xc8, 0x31, 0x3d, 0xa8, 0x11, 0x74, 0x62                                                                   \
    }                                                                                                                  \
  }

/// The operation reads from the target; without it the operation writes.
#define I2C_FLAG_READ 0x00000001u
/// The request is an SMBus operation (packet error checking and the like).
#define I2C_FLAG_SMBUS_OPERATION 0x00010000u
#define I2C_FLAG_SMBUS_BLOCK 0x00020000u
#define I2C_FLAG_SMBUS_PROCESS_CALL 0x00040000u
#define I2C_FLAG_SMBUS_PEC 0x00080000u
/// Set in a slave address: the address is a 10-bit one.
#define I2C_ADDRESSING_10_BIT 0x80000000u

typedef struct {
  UINT32 Flags;
  UINT32 LengthInBytes;
  UINT8 *Buffer;
} EFI_I2C_OPERATION;

/// A request: OperationCount operations, laid out one after another.
typedef struct {
  UINTN OperationCount;
  EFI_I2C_OPERATION Operation[1];
} EFI_I2C_REQUEST_PACKET;

typedef struct {
  UINT32 StructureSizeInBytes;
  UINT32 MaximumReceiveBytes;
  UINT32 MaximumTransmitBytes;
  UINT32 MaximumTotalBytes;
} EFI_I2C_CONTROLLER_CAPABILITIES;

typedef struct _EFI_I2C_MASTER_PROTOCOL EFI_I2C_MASTER_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_I2C_MASTER_PROTOCOL_SET_BUS_FREQUENCY)(IN CONST EFI_I2C_MASTER_PROTOCOL *This,
                                                                      IN OUT UINTN *BusClockHertz);
typedef EFI_STATUS(EFIAPI *EFI_I2C_MASTER_PROTOCOL_RESET)(IN CONST EFI_I2C_MASTER_PROTOCOL *This);
typedef EFI_STATUS(EFIAPI *EFI_I2C_MASTER_PROTOCOL_START_REQUEST)(IN CONST EFI_I2C_MASTER_PROTOCOL *This,
                                                                  IN UINTN SlaveAddress,
                                                                  IN EFI_I2C_REQUEST_PACKET *RequestPacket,
                                                                  IN EFI_EVENT Event OPTIONAL,
                                                                  OUT EFI_STATUS *I2cStatus OPTIONAL);

struct _EFI_I2C_MASTER_PROTOCOL {
  EFI_I2C_MASTER_PROTOCOL_SET_BUS_FREQUENCY SetBusFrequency;
  EFI_I2C_MASTER_PROTOCOL_RESET Reset;
  EFI_I2C_MASTER_PROTOCOL_START_REQUEST StartRequest;
  CONST EFI_I2C_CONTROLLER_CAPABILITIES *I2cControllerCapabilities;
};

static_assert(sizeof(EFI_I2C_OPERATION) == 16, "I2C operation layout");
static_assert(OFFSET_OF(EFI_I2C_REQUEST_PACKET, Operation) == 8, "I2C request packet layout");
static_assert(sizeof(EFI_I2C_MASTER_PROTOCOL) == 32, "I2C master protocol layout");

extern EFI_GUID gEfiI2cMasterProtocolGuid;

#endif
