#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <utility>

namespace vp {

class Clock;
class Trace;

struct CpuidRegs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
  bool operator==(const CpuidRegs &) const = default;
};

inline constexpr uint32_t msrTsc = 0x10;

// The boot processor as drivers see it: CPUID from a table, MSRs from a map
// with optional per-MSR hooks, and the TSC from the virtual clock.
class Cpu {
public:
  using ReadHook = std::function<uint64_t()>;
  using WriteHook = std::function<void(uint64_t)>;

  Cpu(Clock &clock, Trace &trace) : clock_(clock), trace_(trace) {}

  // Leaf 0 (vendor, highest basic leaf), leaf 1 and 0x80000001 signatures,
  // 0x80000000 (highest extended leaf). Family above 0xF uses the extended
  // family field, as real parts do.
  void setIdentity(std::string_view vendor, uint32_t family, uint32_t model, uint32_t stepping);
  static uint32_t signature(uint32_t family, uint32_t model, uint32_t stepping);

  // A leaf whose answer does not depend on the subleaf...
  void setCpuid(uint32_t leaf, CpuidRegs regs);
  // ...or one subleaf of a leaf that does.
  void setCpuid(uint32_t leaf, uint32_t subleaf, CpuidRegs regs);
  // Leaves not in the table read as zeros.
  CpuidRegs cpuid(uint32_t leaf, uint32_t subleaf) const;
  void cpuid(uint32_t leaf, uint32_t subleaf, std::span<uint32_t, 4> regs) const;

  // An MSR that exists, with its reset value. Hooks define the MSR too; a
  // read hook supplies the value, a write hook receives it (instead of the
  // stored value changing).
  void defineMsr(uint32_t msr, uint64_t value);
  void onMsrRead(uint32_t msr, ReadHook hook);
  void onMsrWrite(uint32_t msr, WriteHook hook);
  bool hasMsr(uint32_t msr) const;

  // Accessing an undefined MSR raises #GP on hardware; here it throws
  // RunFault. MSR 0x10 is the virtual clock's TSC.
  uint64_t readMsr(uint32_t msr);
  void writeMsr(uint32_t msr, uint64_t value);

  uint64_t readTsc();

private:
  static constexpr uint32_t anySubleaf = 0xFFFFFFFFu;
  struct Msr {
    uint64_t value = 0;
    ReadHook onRead;
    WriteHook onWrite;
  };

  Clock &clock_;
  Trace &trace_;
  std::map<std::pair<uint32_t, uint32_t>, CpuidRegs> cpuid_;
  std::map<uint32_t, Msr> msrs_;
};

} // namespace vp
