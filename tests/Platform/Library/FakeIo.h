// An IoLib and CpuDeadLoop that record every access instead of touching
// hardware, for the instances that drive devices.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <Base.h>

namespace platform::test {

// One call into IoLib: the function's name and its address and data arguments.
struct IoAccess {
  std::string function;
  UINTN address;
  UINT64 value = 0;
  UINT64 extra = 0; // OrData of the and-then-or forms

  bool operator==(const IoAccess &) const = default;
};

struct FakeIo {
  std::vector<IoAccess> accesses;
  // Answers port reads; the default reads as zero.
  std::function<UINT32(UINTN port)> portRead = [](UINTN) { return 0u; };
  unsigned deadLoops = 0;

  // Accesses to one port or address, in order.
  std::vector<IoAccess> at(UINTN address) const;
  // Bytes written to one port, in order.
  std::string bytesWrittenTo(UINTN port) const;
};

// The fake every IoLib function of this test binary reports to; reset per test.
FakeIo &fakeIo();

} // namespace platform::test
