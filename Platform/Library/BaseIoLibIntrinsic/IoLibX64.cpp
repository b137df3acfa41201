/** @file
  Port I/O with the in/out instructions and memory-mapped I/O through volatile
  accesses. Each access is also a compiler barrier, so ordinary loads and
  stores are not moved across a device access. The read-modify-write helpers
  are shared with the other instances (IoLibCommon).
**/
#include <Base.h>
#include <Library/IoLib.h>

/**
  Keep the compiler from moving memory accesses across a device access.
**/
STATIC inline VOID CompilerFence(VOID) {
  __asm__ __volatile__("" ::: "memory");
}

/**
  Read an 8-bit I/O port.

  @param[in]  Port  Port number.

  @return The value read.
**/
UINT8 EFIAPI IoRead8(IN UINTN Port) {
  UINT8 Value;

  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"((UINT16)Port) : "memory");
  return Value;
}

/**
  Write an 8-bit I/O port.

  @param[in]  Port   Port number.
  @param[in]  Value  Value to write.

  @return Value.
**/
UINT8 EFIAPI IoWrite8(IN UINTN Port, IN UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"((UINT16)Port) : "memory");
  return Value;
}

/**
  Read a 16-bit I/O port.

  @param[in]  Port  Port number.

  @return The value read.
**/
UINT16 EFIAPI IoRead16(IN UINTN Port) {
  UINT16 Value;

  __asm__ __volatile__("inw %w1, %w0" : "=a"(Value) : "Nd"((UINT16)Port) : "memory");
  return Value;
}

/**
  Write a 16-bit I/O port.

  @param[in]  Port   Port number.
  @param[in]  Value  Value to write.

  @return Value.
**/
UINT16 EFIAPI IoWrite16(IN UINTN Port, IN UINT16 Value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(Value), "Nd"((UINT16)Port) : "memory");
  return Value;
}

/**
  Read a 32-bit I/O port.

  @param[in]  Port  Port number.

  @return The value read.
**/
UINT32 EFIAPI IoRead32(IN UINTN Port) {
  UINT32 Value;

  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"((UINT16)Port) : "memory");
  return Value;
}

/**
  Write a 32-bit I/O port.

  @param[in]  Port   Port number.
  @param[in]  Value  Value to write.

  @return Value.
**/
UINT32 EFIAPI IoWrite32(IN UINTN Port, IN UINT32 Value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"((UINT16)Port) : "memory");
  return Value;
}

/**
  Read an 8-bit register.

  @param[in]  Address  Physical address of the register.

  @return The value read.
**/
UINT8 EFIAPI MmioRead8(IN UINTN Address) {
  UINT8 Value;

  CompilerFence();
  Value = *(volatile UINT8 *)Address;
  CompilerFence();
  return Value;
}

/**
  Write an 8-bit register.

  @param[in]  Address  Physical address of the register.
  @param[in]  Value    Value to write.

  @return Value.
**/
UINT8 EFIAPI MmioWrite8(IN UINTN Address, IN UINT8 Value) {
  CompilerFence();
  *(volatile UINT8 *)Address = Value;
  CompilerFence();
  return Value;
}

/**
  Read a 16-bit register.

  @param[in]  Address  Physical address of the register, 2-byte aligned.

  @return The value read.
**/
UINT16 EFIAPI MmioRead16(IN UINTN Address) {
  UINT16 Value;

  CompilerFence();
  Value = *(volatile UINT16 *)Address;
  CompilerFence();
  return Value;
}

/**
  Write a 16-bit register.

  @param[in]  Address  Physical address of the register, 2-byte aligned.
  @param[in]  Value    Value to write.

  @return Value.
**/
UINT16 EFIAPI MmioWrite16(IN UINTN Address, IN UINT16 Value) {
  CompilerFence();
  *(volatile UINT16 *)Address = Value;
  CompilerFence();
  return Value;
}

/**
  Read a 32-bit register.

  @param[in]  Address  Physical address of the register, 4-byte aligned.

  @return The value read.
**/
UINT32 EFIAPI MmioRead32(IN UINTN Address) {
  UINT32 Value;

  CompilerFence();
  Value = *(volatile UINT32 *)Address;
  CompilerFence();
  return Value;
}

/**
  Write a 32-bit register.

  @param[in]  Address  Physical address of the register, 4-byte aligned.
  @param[in]  Value    Value to write.

  @return Value.
**/
UINT32 EFIAPI MmioWrite32(IN UINTN Address, IN UINT32 Value) {
  CompilerFence();
  *(volatile UINT32 *)Address = Value;
  CompilerFence();
  return Value;
}

/**
  Read a 64-bit register.

  @param[in]  Address  Physical address of the register, 8-byte aligned.

  @return The value read.
**/
UINT64 EFIAPI MmioRead64(IN UINTN Address) {
  UINT64 Value;

  CompilerFence();
  Value = *(volatile UINT64 *)Address;
  CompilerFence();
  return Value;
}

/**
  Write a 64-bit register.

  @param[in]  Address  Physical address of the register, 8-byte aligned.
  @param[in]  Value    Value to write.

  @return Value.
**/
UINT64 EFIAPI MmioWrite64(IN UINTN Address, IN UINT64 Value) {
  CompilerFence();
  *(volatile UINT64 *)Address = Value;
  CompilerFence();
  return Value;
}
