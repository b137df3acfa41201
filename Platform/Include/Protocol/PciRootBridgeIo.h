/** @file
  PCI root bridge I/O protocol: memory, I/O and configuration access below
  one PCI root bridge.
**/
#ifndef PLATFORM_PROTOCOL_PCI_ROOT_BRIDGE_IO_H_
#define PLATFORM_PROTOCOL_PCI_ROOT_BRIDGE_IO_H_

#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiTables.h>

#define EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID                                                                           \
  {                                                                                                                    \
    0x2f707ebb, 0x4a1a, 0x11d4, {                                                                                      \
      0x9a, 0x38, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d                                                                   \
    }                                                                                                                  \
  }

// This forward typedef lets each function-pointer type below take This before the structure itself
// is complete.
typedef struct _EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL;

// Values 0 to 3 step both the address and the buffer by one unit. The Fifo values keep the device
// address fixed and step the buffer. The Fill values keep the buffer fixed and step the address.
// In every group, Width & 3 selects the unit: EfiPciWidthFifoUint32 is 6, and 6 & 3 = 2 gives
// 4-byte units.
typedef enum {
  EfiPciWidthUint8,
  EfiPciWidthUint16,
  EfiPciWidthUint32,
  EfiPciWidthUint64,
  EfiPciWidthFifoUint8,
  EfiPciWidthFifoUint16,
  EfiPciWidthFifoUint32,
  EfiPciWidthFifoUint64,
  EfiPciWidthFillUint8,
  EfiPciWidthFillUint16,
  EfiPciWidthFillUint32,
  EfiPciWidthFillUint64,
  // EfiPciWidthMaximum is 12 and counts the widths; it is not a width any service accepts.
  EfiPciWidthMaximum
} EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH;

/// Configuration address: (Bus << 24) | (Device << 16) | (Function << 8) | Register.
#define EFI_PCI_ADDRESS(Bus, Device, Function, Register)                                                               \
  (((UINT64)(Bus) << 24) | ((UINT64)(Device) << 16) | ((UINT64)(Function) << 8) | (UINT64)(Register))

// PollMem and PollIo read Address until (value & Mask) equals Value or Delay runs out. Result
// holds the last value read. Delay is in units of 100 ns.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                        IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                        IN UINT64 Address, IN UINT64 Mask,
                                                                        IN UINT64 Value, IN UINT64 Delay,
                                                                        OUT UINT64 *Result);

// Count is in units of Width, not bytes. With EfiPciWidthUint16 and Count 8, Buffer must hold 16
// bytes. With a Fill width it needs only one unit.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                   IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                   IN UINT64 Address, IN UINTN Count,
                                                                   IN OUT VOID *Buffer);

// Mem, Io and Pci each use this pair, so the same Read/Write shape serves memory, I/O and
// configuration space.
typedef struct {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Write;
} EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS;

// CopyMem copies Count units of Width from SrcAddress to DestAddress within memory space.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_COPY_MEM)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                     IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                     IN UINT64 DestAddress, IN UINT64 SrcAddress,
                                                                     IN UINTN Count);

// NumberOfBytes may come back smaller than requested when only part could be mapped, so the device
// must use the returned length. Mapping is the token Unmap needs. Operation selects bus-master
// read, write or common-buffer use.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_MAP)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                IN UINT32 Operation, IN VOID *HostAddress,
                                                                IN OUT UINTN *NumberOfBytes,
                                                                OUT EFI_PHYSICAL_ADDRESS *DeviceAddress,
                                                                OUT VOID **Mapping);

typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_UNMAP)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                  IN VOID *Mapping);

// Pages counts UEFI pages of 4 KiB, so 3 pages is 12 KiB. A buffer from AllocateBuffer is the kind
// that a common-buffer Map expects.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ALLOCATE_BUFFER)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                            IN EFI_ALLOCATE_TYPE Type,
                                                                            IN EFI_MEMORY_TYPE MemoryType,
                                                                            IN UINTN Pages, IN OUT VOID **HostAddress,
                                                                            IN UINT64 Attributes);

// FreeBuffer must receive the same Pages count and HostAddress that AllocateBuffer returned.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FREE_BUFFER)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                        IN UINTN Pages, IN VOID *HostAddress);

// Flush pushes posted writes out to system memory, so the processor sees what bus masters wrote.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FLUSH)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This);

// Either pointer may be NULL when the caller wants only the other value.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                           OUT UINT64 *Supports OPTIONAL,
                                                                           OUT UINT64 *Attributes OPTIONAL);

typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_SET_ATTRIBUTES)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                           IN UINT64 Attributes,
                                                                           IN OUT UINT64 *ResourceBase OPTIONAL,
                                                                           IN OUT UINT64 *ResourceLength OPTIONAL);

// Resources is typed VOID here, so callers must cast it to the descriptor format the bridge
// returns.
typedef EFI_STATUS(EFIAPI *EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This,
                                                                          OUT VOID **Resources);

// Producers fill this table and callers index it, so the member order is binary layout. Mem, Io
// and Pci each occupy two pointers.
struct _EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
  EFI_HANDLE ParentHandle;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollMem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollIo;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Pci;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_COPY_MEM CopyMem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_MAP Map;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_UNMAP Unmap;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ALLOCATE_BUFFER AllocateBuffer;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FREE_BUFFER FreeBuffer;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FLUSH Flush;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES GetAttributes;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_SET_ATTRIBUTES SetAttributes;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION Configuration;
  // SegmentNumber is the PCI segment of this bridge. Bus numbers in EFI_PCI_ADDRESS values passed
  // to Pci are only unique within this segment.
  UINT32 SegmentNumber;
};

extern EFI_GUID gEfiPciRootBridgeIoProtocolGuid;

#endif
