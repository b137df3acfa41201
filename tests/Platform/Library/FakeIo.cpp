/*
 * Replaces the IoLib port and MMIO accessors and CpuDeadLoop with functions that log each call to
 * one shared FakeIo instead of touching hardware. Every accessor goes through recordRead or
 * recordWrite, which append the function name, address and data to accesses in call order. Port
 * reads take their value from the fake's portRead callback, while MMIO reads return zero. Tests
 * then inspect the log through at and bytesWrittenTo, or read the deadLoops counter.
 */
#include "FakeIo.h"

#include <Library/BaseLib.h>
#include <Library/IoLib.h>

namespace platform::test {

FakeIo &fakeIo() {
  // A function-local static, so every accessor and every test in the binary share this one
  // instance, built on first use.
  static FakeIo io;
  return io;
}

std::vector<IoAccess> FakeIo::at(UINTN address) const {
  std::vector<IoAccess> out;
  // Matches on address only, so a port access and an MMIO access at the same number both appear.
  for (const auto &access : accesses)
    if (access.address == address)
      out.push_back(access);
  return out;
}

std::string FakeIo::bytesWrittenTo(UINTN port) const {
  std::string out;
  for (const auto &access : accesses)
    if (access.address == port && access.function == "IoWrite8")
      out.push_back(static_cast<char>(access.value));
  return out;
}

namespace {

template <typename T> T recordRead(const char *function, UINTN address, T value) {
  // Returns the value unchanged, so each read wrapper can record and answer in one expression.
  fakeIo().accesses.push_back({function, address, value});
  return value;
}

// extra stays 0 except in the and-then-or forms, where value holds AndData and extra holds OrData.
template <typename T> T recordWrite(const char *function, UINTN address, T value, T extra = 0) {
  fakeIo().accesses.push_back({function, address, value, extra});
  return value;
}

} // namespace
} // namespace platform::test

using platform::test::fakeIo;
using platform::test::recordRead;
using platform::test::recordWrite;

UINT8 EFIAPI IoRead8(IN UINTN Port) {
  // portRead answers with 32 bits and the cast keeps the low 8, so a callback returning 0x1234
  // makes IoRead8 return 0x34.
  return recordRead("IoRead8", Port, static_cast<UINT8>(fakeIo().portRead(Port)));
}
UINT16 EFIAPI IoRead16(IN UINTN Port) {
  return recordRead("IoRead16", Port, static_cast<UINT16>(fakeIo().portRead(Port)));
}
UINT32 EFIAPI IoRead32(IN UINTN Port) {
  return recordRead("IoRead32", Port, fakeIo().portRead(Port));
}
UINT8 EFIAPI IoWrite8(IN UINTN Port, IN UINT8 Value) {
  return recordWrite("IoWrite8", Port, Value);
}
UINT16 EFIAPI IoWrite16(IN UINTN Port, IN UINT16 Value) {
  return recordWrite("IoWrite16", Port, Value);
}
UINT32 EFIAPI IoWrite32(IN UINTN Port, IN UINT32 Value) {
  return recordWrite("IoWrite32", Port, Value);
}

// Memory-mapped reads return zero; the tests look at where they went.
UINT8 EFIAPI MmioRead8(IN UINTN Address) {
  return recordRead("MmioRead8", Address, UINT8{0});
}
UINT16 EFIAPI MmioRead16(IN UINTN Address) {
  return recordRead("MmioRead16", Address, UINT16{0});
}
UINT32 EFIAPI MmioRead32(IN UINTN Address) {
  return recordRead("MmioRead32", Address, UINT32{0});
}
UINT8 EFIAPI MmioWrite8(IN UINTN Address, IN UINT8 Value) {
  return recordWrite("MmioWrite8", Address, Value);
}
UINT16 EFIAPI MmioWrite16(IN UINTN Address, IN UINT16 Value) {
  return recordWrite("MmioWrite16", Address, Value);
}
UINT32 EFIAPI MmioWrite32(IN UINTN Address, IN UINT32 Value) {
  return recordWrite("MmioWrite32", Address, Value);
}
// The or, and, and and-then-or forms log their operands rather than a combined register value, and
// return the first operand, because no memory contents are kept.
UINT8 EFIAPI MmioOr8(IN UINTN Address, IN UINT8 OrData) {
  return recordWrite("MmioOr8", Address, OrData);
}
UINT8 EFIAPI MmioAnd8(IN UINTN Address, IN UINT8 AndData) {
  return recordWrite("MmioAnd8", Address, AndData);
}
UINT8 EFIAPI MmioAndThenOr8(IN UINTN Address, IN UINT8 AndData, IN UINT8 OrData) {
  return recordWrite("MmioAndThenOr8", Address, AndData, OrData);
}
UINT16 EFIAPI MmioOr16(IN UINTN Address, IN UINT16 OrData) {
  return recordWrite("MmioOr16", Address, OrData);
}
UINT16 EFIAPI MmioAnd16(IN UINTN Address, IN UINT16 AndData) {
  return recordWrite("MmioAnd16", Address, AndData);
}
UINT16 EFIAPI MmioAndThenOr16(IN UINTN Address, IN UINT16 AndData, IN UINT16 OrData) {
  return recordWrite("MmioAndThenOr16", Address, AndData, OrData);
}
UINT32 EFIAPI MmioOr32(IN UINTN Address, IN UINT32 OrData) {
  return recordWrite("MmioOr32", Address, OrData);
}
UINT32 EFIAPI MmioAnd32(IN UINTN Address, IN UINT32 AndData) {
  return recordWrite("MmioAnd32", Address, AndData);
}
UINT32 EFIAPI MmioAndThenOr32(IN UINTN Address, IN UINT32 AndData, IN UINT32 OrData) {
  return recordWrite("MmioAndThenOr32", Address, AndData, OrData);
}

// On firmware a dead loop never returns; here it is counted and returns.
VOID EFIAPI CpuDeadLoop(VOID) {
  // Returns after counting, so the code under test runs on past the dead loop; tests read
  // deadLoops to see that it was reached.
  fakeIo().deadLoops++;
}
