/*
 * Models CPUID and MSR access for the boot processor. CPUID answers come from a map keyed by leaf
 * and subleaf, where a sentinel subleaf marks leaves that ignore the subleaf; a lookup tries the
 * exact pair first and then the sentinel. MSRs live in a second map whose entries may carry read
 * or write hooks, while MSR 0x10 bypasses the map and goes to the virtual clock. Each MSR access
 * charges AccessCost::msrNs to the clock before anything else, so the watchdog can fire even on an
 * undefined MSR.
 */
#include "VirtualPlatform/Machine/Cpu.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "VirtualPlatform/Machine/Clock.h"
#include "VirtualPlatform/Machine/RunEnd.h"
#include "VirtualPlatform/Machine/Trace.h"

namespace vp {

namespace {

constexpr uint32_t highestBasicLeaf = 1;
constexpr uint32_t highestExtendedLeaf = 0x80000001;

// Leaf 1 EDX: FPU, TSC, MSR, PAE, CX8, APIC, CMOV, CLFLUSH, MMX, FXSR, SSE,
// SSE2.
constexpr uint32_t leaf1Edx = 1u << 0 | 1u << 4 | 1u << 5 | 1u << 6 | 1u << 8 | 1u << 9 | 1u << 15 | 1u << 19 |
                              1u << 23 | 1u << 24 | 1u << 25 | 1u << 26;
// Leaf 0x80000001 EDX: SYSCALL, NX, long mode.
constexpr uint32_t extLeaf1Edx = 1u << 11 | 1u << 20 | 1u << 29;

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Copies four bytes in host order, which on a little-endian host packs "ABCD" as 0x44434241. The
// caller must supply at least at+4 characters; setIdentity guarantees 12.
uint32_t chars(std::string_view text, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, text.data() + at, 4);
  return value;
}

} // namespace

// Example: family 0x19, model 0x21, stepping 0 gives base family 0xF, extended family 0xA,
// extended model 2, hence 0x00A20F10. The extended model field is filled for any family.
uint32_t Cpu::signature(uint32_t family, uint32_t model, uint32_t stepping) {
  const uint32_t baseFamily = family > 0xF ? 0xF : family;
  const uint32_t extFamily = family > 0xF ? family - 0xF : 0;
  return (extFamily & 0xFF) << 20 | ((model >> 4) & 0xF) << 16 | baseFamily << 8 | (model & 0xF) << 4 |
         (stepping & 0xF);
}

void Cpu::setIdentity(std::string_view vendor, uint32_t family, uint32_t model, uint32_t stepping) {
  if (vendor.size() != 12)
    throw std::invalid_argument("CPU vendor must be 12 characters");
  // The vendor string is spread over EBX, EDX, ECX in that order.
  setCpuid(0, {highestBasicLeaf, chars(vendor, 0), chars(vendor, 8), chars(vendor, 4)});
  const uint32_t id = signature(family, model, stepping);
  setCpuid(1, {id, 0, 0, leaf1Edx});
  // The extended vendor leaf repeats the vendor in the same EBX, EDX, ECX order.
  setCpuid(0x80000000, {highestExtendedLeaf, chars(vendor, 0), chars(vendor, 8), chars(vendor, 4)});
  setCpuid(0x80000001, {id, 0, 0, extLeaf1Edx});
}

void Cpu::setCpuid(uint32_t leaf, CpuidRegs regs) {
  cpuid_[{leaf, anySubleaf}] = regs;
}

void Cpu::setCpuid(uint32_t leaf, uint32_t subleaf, CpuidRegs regs) {
  cpuid_[{leaf, subleaf}] = regs;
}

CpuidRegs Cpu::cpuid(uint32_t leaf, uint32_t subleaf) const {
  // An exact subleaf entry overrides the any-subleaf default for that leaf.
  if (auto it = cpuid_.find({leaf, subleaf}); it != cpuid_.end())
    return it->second;
  if (auto it = cpuid_.find({leaf, anySubleaf}); it != cpuid_.end())
    return it->second;
  return {};
}

void Cpu::cpuid(uint32_t leaf, uint32_t subleaf, std::span<uint32_t, 4> regs) const {
  const CpuidRegs result = cpuid(leaf, subleaf);
  regs[0] = result.eax;
  regs[1] = result.ebx;
  regs[2] = result.ecx;
  regs[3] = result.edx;
}

void Cpu::defineMsr(uint32_t msr, uint64_t value) {
  // operator[] creates the entry if needed, so redefining an MSR keeps any hooks already set on
  // it.
  msrs_[msr].value = value;
}

void Cpu::onMsrRead(uint32_t msr, ReadHook hook) {
  // Setting a hook alone also creates the entry, so hasMsr turns true with a stored value of 0.
  msrs_[msr].onRead = std::move(hook);
}

void Cpu::onMsrWrite(uint32_t msr, WriteHook hook) {
  msrs_[msr].onWrite = std::move(hook);
}

bool Cpu::hasMsr(uint32_t msr) const {
  return msr == msrTsc || msrs_.contains(msr);
}

uint64_t Cpu::readMsr(uint32_t msr) {
  clock_.advance(AccessCost::msrNs);
  uint64_t value = 0;
  if (msr == msrTsc) {
    value = clock_.tsc();
  } else {
    auto it = msrs_.find(msr);
    if (it == msrs_.end())
      throw RunFault{"#GP: rdmsr of undefined MSR " + hex(msr)};
    // A read hook's result replaces the stored value for this read only; the stored value is not
    // updated.
    value = it->second.onRead ? it->second.onRead() : it->second.value;
  }
  trace_.access(TraceKind::MsrRead, msr, 8, value);
  return value;
}

void Cpu::writeMsr(uint32_t msr, uint64_t value) {
  clock_.advance(AccessCost::msrNs);
  if (msr != msrTsc && !msrs_.contains(msr))
    throw RunFault{"#GP: wrmsr of undefined MSR " + hex(msr) + " = " + hex(value)};
  trace_.access(TraceKind::MsrWrite, msr, 8, value);
  // MSR 0x10 never reaches msrs_, even if defineMsr was called for it.
  if (msr == msrTsc) {
    clock_.setTsc(value);
    return;
  }
  auto &entry = msrs_[msr];
  if (entry.onWrite)
    entry.onWrite(value);
  else
    entry.value = value;
}

uint64_t Cpu::readTsc() {
  return clock_.readTsc();
}

} // namespace vp
