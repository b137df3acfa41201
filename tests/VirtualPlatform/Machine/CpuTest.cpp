/*
 * Checks the virtual CPU's identity and MSR behaviour: CPUID leaves built from profile keys and
 * [cpuid] sections, MSRs seeded from [msr] sections or served by hooks, and the TSC MSR tied to
 * the Clock. Faulting accesses are caught with runFaultOf so their diagnostics can be inspected.
 * Some tests build a Cpu directly on a Clock and a Trace instead of a whole Machine.
 */
#include <array>

#include "TestSupport.h"

namespace vp {
namespace {

using test::runFaultOf;
using test::smallProfile;

// Leaf 0 stores the 12-character vendor in EBX, EDX, ECX order, four bytes each.
std::string vendorOf(const CpuidRegs &leaf0) {
  std::string vendor(12, ' ');
  std::memcpy(vendor.data(), &leaf0.ebx, 4);
  std::memcpy(vendor.data() + 4, &leaf0.edx, 4);
  std::memcpy(vendor.data() + 8, &leaf0.ecx, 4);
  return vendor;
}

// Decodes a leaf 1 signature the way system software does.
struct Identity {
  uint32_t family, model, stepping;
  bool operator==(const Identity &) const = default;
};
// Family adds the extended family (bits 20–27) only when the base family is 0xF; model takes bits
// 16–19 as its high nibble only for base family 6 or 0xF.
Identity decode(uint32_t eax) {
  const uint32_t base = (eax >> 8) & 0xF;
  const uint32_t family = base == 0xF ? base + ((eax >> 20) & 0xFF) : base;
  uint32_t model = (eax >> 4) & 0xF;
  if (base == 0x6 || base == 0xF)
    model |= ((eax >> 16) & 0xF) << 4;
  return {family, model, eax & 0xF};
}

TEST(Cpu, SignatureRoundTripsThroughTheStandardDecoding) {
  const Identity cases[] = {
      {0x6, 0x3A, 9}, {0xF, 0x02, 1}, {0x1F, 0x01, 0}, {0x17, 0x60, 1}, {0x10E, 0xFF, 0xF}, {0x4, 0x8, 3},
  };
  for (const auto &c : cases)
    EXPECT_EQ(decode(Cpu::signature(c.family, c.model, c.stepping)), c) << c.family << " " << c.model;
  // For example, family 6, model 0x3A, stepping 9 packs as stepping 9 in bits 0–3, A in bits 4–7,
  // 6 in bits 8–11 and extended model 3 in bits 16–19, which gives 0x306A9.
  EXPECT_EQ(Cpu::signature(0x6, 0x3A, 9), 0x000306A9u);
}

TEST(Cpu, ProfileSetsIdentityAndExtraLeaves) {
  PersistentState state;
  Machine machine(smallProfile("[cpuid]\nleaf = 7\nsubleaf = 0\nebx = 0x209\n"
                               "[cpuid]\nleaf = 0x80000008\neax = 0x3030\n",
                               "cpu.vendor = \"TestVendor12\"\n"
                               "cpu.family = 0x19\ncpu.model = 0x21\n"
                               "cpu.stepping = 2\n"),
                  state);
  const auto &cpu = machine.cpu();
  EXPECT_EQ(vendorOf(cpu.cpuid(0, 0)), "TestVendor12");
  EXPECT_GE(cpu.cpuid(0, 0).eax, 1u);
  EXPECT_EQ(decode(cpu.cpuid(1, 0).eax), (Identity{0x19, 0x21, 2}));
  // Bit 4 of leaf 1 EDX is the TSC feature flag, which no key in this profile sets.
  EXPECT_NE(cpu.cpuid(1, 0).edx & (1u << 4), 0u); // TSC present
  EXPECT_EQ(cpu.cpuid(7, 0).ebx, 0x209u);
  // A section with a subleaf matches only that subleaf, while one without a subleaf answers any
  // subleaf; an undefined leaf or subleaf reads as all zeros.
  EXPECT_EQ(cpu.cpuid(7, 1), CpuidRegs{});          // another subleaf
  EXPECT_EQ(cpu.cpuid(0x80000008, 5).eax, 0x3030u); // any subleaf
  EXPECT_EQ(cpu.cpuid(0x40000000, 0), CpuidRegs{});

  std::array<uint32_t, 4> regs{};
  // The array overload puts EBX at index 1.
  cpu.cpuid(0, 0, regs);
  EXPECT_EQ(regs[1], cpu.cpuid(0, 0).ebx);
}

TEST(Cpu, DefaultProfileVendorIsTwelveCharacters) {
  PersistentState state;
  Machine machine(test::defaultProfile(), state);
  EXPECT_EQ(vendorOf(machine.cpu().cpuid(0, 0)), layout::defaultCpuVendor);
}

TEST(Cpu, MsrsFromTheProfileReadBackAndUndefinedOnesFault) {
  PersistentState state;
  Machine machine(smallProfile("[msr]\naddress = 0xC0010063\nvalue = 2\n"), state);
  auto &cpu = machine.cpu();
  EXPECT_EQ(cpu.readMsr(0xC0010063), 2u);
  cpu.writeMsr(0xC0010063, 0x1234);
  EXPECT_EQ(cpu.readMsr(0xC0010063), 0x1234u);

  // Reading an MSR that no section or hook defines faults with #GP and names the address in
  // lowercase hex; writing an undefined MSR such as 0x1B also faults.
  const auto read = runFaultOf([&] { cpu.readMsr(0xC0011020); });
  EXPECT_NE(read.find("#GP"), std::string::npos);
  EXPECT_NE(read.find("0xc0011020"), std::string::npos);
  EXPECT_NE(runFaultOf([&] { cpu.writeMsr(0x1B, 0); }), "");

  // Only the three successful accesses appear as MSR records; the faulting ones add none.
  EXPECT_EQ(machine.trace().text({TraceKind::MsrRead, TraceKind::MsrWrite}),
            "msr  r8 0xc0010063 = 0x0000000000000002\n"
            "msr  w8 0xc0010063 = 0x0000000000001234\n"
            "msr  r8 0xc0010063 = 0x0000000000001234\n");
}

TEST(Cpu, MsrHooksSupplyAndReceiveValues) {
  Clock clock;
  Trace trace(clock);
  Cpu cpu(clock, trace);
  uint64_t written = 0;
  int reads = 0;
  // The read hook runs on every read, so successive reads return 0xF8000001 and then 0xF8000002;
  // the write hook receives the written value, and a hooked MSR counts for hasMsr.
  cpu.onMsrRead(0xC0010058, [&] { return 0xF8000000u + ++reads; });
  cpu.onMsrWrite(0xC0010058, [&](uint64_t value) { written = value; });
  EXPECT_TRUE(cpu.hasMsr(0xC0010058));
  EXPECT_EQ(cpu.readMsr(0xC0010058), 0xF8000001u);
  EXPECT_EQ(cpu.readMsr(0xC0010058), 0xF8000002u);
  cpu.writeMsr(0xC0010058, 0x21);
  EXPECT_EQ(written, 0x21u);
}

TEST(Cpu, TscMsrIsTheVirtualClock) {
  Clock clock;
  Trace trace(clock);
  Cpu cpu(clock, trace);
  clock.advance(1'000'000);
  // The TSC MSR reads the clock's count, and writing it rewrites the clock; readTsc then exceeds 5
  // because the read itself advances virtual time.
  const uint64_t tsc = cpu.readMsr(msrTsc);
  EXPECT_EQ(tsc, clock.tsc());
  cpu.writeMsr(msrTsc, 5);
  EXPECT_EQ(clock.tsc(), 5u);
  EXPECT_GT(cpu.readTsc(), 5u);
}

} // namespace
} // namespace vp
