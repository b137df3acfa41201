/** @file
  Byte sums, checksums and the CRC-32 used by UEFI tables (the reflected
  0x04C11DB7 polynomial, initial value and final XOR all ones).
**/
#include <Base.h>
#include <Library/BaseLib.h>

/// Reflected form of the CRC-32 generator polynomial.
#define CRC32_REFLECTED_POLYNOMIAL 0xEDB88320u

/// Lookup table for one byte of CRC-32, built at compile time.
struct CRC32_TABLE {
  UINT32 Entry[256];

  constexpr CRC32_TABLE() : Entry() {
    for (UINT32 Index = 0; Index < 256; Index++) {
      UINT32 Crc = Index;
      for (UINT32 Bit = 0; Bit < 8; Bit++) {
        Crc = (Crc & 1) != 0 ? (Crc >> 1) ^ CRC32_REFLECTED_POLYNOMIAL : Crc >> 1;
      }
      Entry[Index] = Crc;
    }
  }
};

STATIC constexpr CRC32_TABLE mCrc32Table;

/**
  Sum of bytes modulo 256.

  @param[in]  Buffer  Bytes.
  @param[in]  Length  Number of bytes.

  @return The sum.
**/
UINT8 EFIAPI CalculateSum8(IN CONST UINT8 *Buffer, IN UINTN Length) {
  UINT8 Sum;
  UINTN Index;

  Sum = 0;
  for (Index = 0; Index < Length; Index++) {
    Sum = (UINT8)(Sum + Buffer[Index]);
  }
  return Sum;
}

/**
  The byte that makes the buffer sum to zero.

  @param[in]  Buffer  Bytes.
  @param[in]  Length  Number of bytes.

  @return 0x100 minus the sum, modulo 256.
**/
UINT8 EFIAPI CalculateCheckSum8(IN CONST UINT8 *Buffer, IN UINTN Length) {
  return (UINT8)(0x100 - CalculateSum8(Buffer, Length));
}

/**
  CRC-32 of a buffer.

  @param[in]  Buffer  Bytes.
  @param[in]  Length  Number of bytes.

  @return The CRC.
**/
UINT32 EFIAPI CalculateCrc32(IN VOID *Buffer, IN UINTN Length) {
  CONST UINT8 *Bytes;
  UINT32 Crc;
  UINTN Index;

  Bytes = (CONST UINT8 *)Buffer;
  Crc = 0xFFFFFFFFu;
  for (Index = 0; Index < Length; Index++) {
    Crc = mCrc32Table.Entry[(Crc ^ Bytes[Index]) & 0xFF] ^ (Crc >> 8);
  }
  return Crc ^ 0xFFFFFFFFu;
}
