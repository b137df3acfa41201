/** @file
  Test protocol: the calibration updater's SPI access functions, published
  by a test driver that links them, so tests can call each one directly.
**/
#ifndef SPI_PROBE_H_
#define SPI_PROBE_H_

#include <Uefi.h>

#define SPI_PROBE_PROTOCOL_GUID                                                                                        \
  {                                                                                                                    \
    0x5f0e3a71, 0x2c4d, 0x4e8b, {                                                                                      \
      0x91, 0x6a, 0x0b, 0x7d, 0x33, 0xe2, 0x48, 0xc5                                                                   \
    }                                                                                                                  \
  }

typedef struct {
  EFI_STATUS(EFIAPI *Execute)
  (IN UINT8 Opcode, IN CONST UINT8 *TxBuffer, IN UINT8 TxCount, OUT UINT8 *RxBuffer, IN OUT UINT8 *RxCount);
  EFI_STATUS(EFIAPI *SetAddressMode)(IN UINT8 Opcode);
  EFI_STATUS(EFIAPI *EraseBlock)(IN UINT32 Address, IN OUT UINT64 *Size);
  EFI_STATUS(EFIAPI *Program)(IN UINT32 Address, IN OUT UINT32 *Size, IN CONST UINT8 *Source);
  EFI_STATUS(EFIAPI *OpenForWrite)(VOID);
  EFI_STATUS(EFIAPI *CloseForWrite)(VOID);
} SPI_PROBE_PROTOCOL;

#endif
