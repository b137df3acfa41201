/** @file
  CPU I/O protocol of the DXE phase: processor memory and I/O port access.
**/
#ifndef PLATFORM_PROTOCOL_CPU_IO_H_
#define PLATFORM_PROTOCOL_CPU_IO_H_

#include <Uefi/UefiBaseType.h>

#define EFI_CPU_IO_PROTOCOL_GUID                                                                                       \
  {                                                                                                                    \
    0xb0732526, 0x38c8, 0x4b40, {                                                                                      \
      0x88, 0x77, 0x61, 0xc7, 0xb0, 0x6a, 0xac, 0x45                                                                   \
    }                                                                                                                  \
  }

typedef struct _EFI_CPU_IO_PROTOCOL EFI_CPU_IO_PROTOCOL;

/* The four plain widths move one element per step and advance both address and buffer. */
typedef enum {
  EfiCpuIoWidthUint8,
  EfiCpuIoWidthUint16,
  EfiCpuIoWidthUint32,
  EfiCpuIoWidthUint64,
  /* Fifo widths keep the device address fixed while the buffer advances, for reading or writing a
     data port repeatedly. */
  EfiCpuIoWidthFifoUint8,
  EfiCpuIoWidthFifoUint16,
  EfiCpuIoWidthFifoUint32,
  EfiCpuIoWidthFifoUint64,
  /* Fill widths keep the buffer element fixed while the address advances, writing one value over a
     range. */
  EfiCpuIoWidthFillUint8,
  EfiCpuIoWidthFillUint16,
  EfiCpuIoWidthFillUint32,
  EfiCpuIoWidthFillUint64,
  /* Bound for range checks, not a usable width. */
  EfiCpuIoWidthMaximum
} EFI_CPU_IO_PROTOCOL_WIDTH;

/* Count is in elements of Width, not bytes; for example EfiCpuIoWidthUint32 with Count 4 moves 16
   bytes through Buffer. */
typedef EFI_STATUS(EFIAPI *EFI_CPU_IO_PROTOCOL_IO_MEM)(IN EFI_CPU_IO_PROTOCOL *This, IN EFI_CPU_IO_PROTOCOL_WIDTH Width,
                                                       IN UINT64 Address, IN UINTN Count, IN OUT VOID *Buffer);

typedef struct {
  EFI_CPU_IO_PROTOCOL_IO_MEM Read;
  EFI_CPU_IO_PROTOCOL_IO_MEM Write;
} EFI_CPU_IO_PROTOCOL_ACCESS;

struct _EFI_CPU_IO_PROTOCOL {
  /* Processor memory space; Address is a physical address. */
  EFI_CPU_IO_PROTOCOL_ACCESS Mem;
  /* I/O port space; Address is a port number, so only values up to 0xFFFF address real ports. */
  EFI_CPU_IO_PROTOCOL_ACCESS Io;
};

extern EFI_GUID gEfiCpuIoProtocolGuid;

#endif
