/*
 * Exercises the Machine as a whole: one live instance registered globally, PCI functions from the
 * profile, trace settings, plug-in devices built from profile sections, and state that outlives a
 * reset. Each test creates a PersistentState first and passes it to every Machine, so counters and
 * blobs carry over between instances while RAM does not. A machine must be destroyed before the
 * next is built, which the loop scopes and try blocks below ensure.
 */
#include <stdexcept>

#include "TestSupport.h"

namespace vp {
namespace {

using test::smallProfile;

TEST(Machine, RunsFromLowAddressesInAPieBinary) {
  // Guest RAM needs the low 2 GiB of the address space; a non-PIE binary
  // would sit there.
  const auto code = reinterpret_cast<uintptr_t>(&smallProfile);
  // The code address must lie above 4 GiB (0x100000000), which holds when a position-independent
  // executable is loaded high.
  EXPECT_GT(code, uintptr_t{0x100000000});
}

TEST(Machine, OnlyOneAtATime) {
  PersistentState state;
  const auto profile = smallProfile();
  EXPECT_EQ(Machine::currentOrNull(), nullptr);
  EXPECT_THROW(Machine::current(), std::logic_error);
  // Three boots in a row share one PersistentState, and each iteration destroys its machine before
  // the next one is constructed.
  for (int boot = 0; boot < 3; ++boot) {
    Machine machine(profile, state);
    EXPECT_EQ(&Machine::current(), &machine);
    // A second live machine throws during construction and, as the boot count below shows, is not
    // counted as a boot.
    EXPECT_THROW(Machine(profile, state), std::logic_error);
    EXPECT_EQ(&Machine::current(), &machine); // the failed one left it alone
  }
  EXPECT_EQ(Machine::currentOrNull(), nullptr);
  // Only the three successful constructions are counted.
  EXPECT_EQ(state.boots, 3u);
}

TEST(Machine, ProfilePciFunctionsAreOnTheBus) {
  PersistentState state;
  Machine machine(test::defaultProfile(), state);
  // The ECAM base plus the function's offset gives the config space of bus 0, device 0x14,
  // function 3.
  const uint64_t lpc = machine.pci().ecamBase() + PciAddress{0, 0x14, 3}.ecamOffset();
  EXPECT_EQ(machine.mmio().read(lpc + 0xA0, 4), 0xFE010000u);
  EXPECT_EQ(machine.mmio().read(lpc + 0x0A, 2), 0x0601u);
  // The read through MMIO is recorded as a PCI config read naming the function, not as plain MMIO,
  // and it is the first record.
  EXPECT_EQ(Trace::format(machine.trace().records().at(0)), "pci  r4 00:14.3 +0xa0 = 0xfe010000");
  EXPECT_EQ(machine.cpu().readMsr(0x1B), 0xFEE00900u);
}

TEST(Machine, TraceSettingsComeFromTheProfile) {
  PersistentState state;
  Machine machine(smallProfile("[trace]\nkinds = pci\n"), state);
  // With kinds = pci this port 0x80 write is left out of the records, yet it still appears in the
  // post-code list checked below.
  machine.io().write(0x80, 1, 1);
  // Offset 0x10 past the ECAM base is still bus 0 device 0, so this is the one PCI write the
  // filter keeps.
  machine.mmio().write(layout::defaultEcamBase + 0x10, 4, 0);
  ASSERT_EQ(machine.trace().records().size(), 1u);
  EXPECT_EQ(machine.trace().records()[0].kind, TraceKind::PciWrite);
  EXPECT_EQ(machine.trace().postCodes().size(), 1u);
}

// A reset ends one Machine; the next one starts on fresh RAM but keeps the
// persistent state.
TEST(Machine, PersistentStateCarriesAcrossAReset) {
  PersistentState state;
  const auto profile = smallProfile();
  ResetType reset = ResetType::Shutdown;
  try {
    Machine machine(profile, state);
    machine.persistent().blobs["flash"] = {1, 2, 3};
    machine.io().write(0x70, 1, 0x40);
    machine.io().write(0x71, 1, 0xA5);
    machine.memory().write<uint32_t>(0x200000, 0xDEADBEEF);
    // The test expects this write to throw BootEnded with a cold reset, unwinding the try block
    // and destroying the machine.
    machine.io().write(0xCF9, 1, 0x0E);
  } catch (const BootEnded &end) {
    reset = end.type;
  }
  EXPECT_EQ(reset, ResetType::Cold);
  EXPECT_EQ(Machine::currentOrNull(), nullptr); // unwound and destroyed

  Machine next(profile, state);
  EXPECT_EQ(next.persistent().blobs["flash"], (std::vector<uint8_t>{1, 2, 3}));
  next.io().write(0x70, 1, 0x40);
  // Selecting index 0x40 again reads back the byte written during the previous boot.
  EXPECT_EQ(next.io().read(0x71, 1), 0xA5u);
  // The new machine starts on fresh RAM, so the dword written earlier reads as zero.
  EXPECT_EQ(next.memory().read<uint32_t>(0x200000), 0u);
  EXPECT_EQ(next.persistent().boots, 2u);
}

// A later device model: one I/O register, built from its profile section.
class Widget : public Device, public IoDevice {
public:
  Widget(uint16_t port, uint8_t resetValue) : Device("widget"), port_(port), resetValue_(resetValue) {}
  void attach(Machine &machine) override {
    // Counts calls so the test can check that the machine attaches each device exactly once.
    ++attaches;
    machine.io().claim(port_, 1, *this, {name()});
  }
  void reset() override { value_ = resetValue_; }
  uint32_t ioRead(uint16_t, int) override { return value_; }
  // Keeps only the low byte of a write; ioRead ignores port and width and returns that byte.
  void ioWrite(uint16_t, int, uint32_t value) override { value_ = static_cast<uint8_t>(value); }
  int attaches = 0;

private:
  uint16_t port_;
  uint8_t resetValue_;
  uint8_t value_ = 0;
};

TEST(Machine, DevicesComeFromTheirProfileSections) {
  ProfileSchema schema = ProfileSchema::core();
  schema.declare({"widget",
                  false,
                  {KeyRule::number("port", 0, 0xFFFF).required(), KeyRule::number("reset", 0, 0xFF)},
                  {{ClaimSpace::Io, "port", "", 1}}});
  DeviceRegistry registry;
  registry.add("widget", [](const ProfileSection &section, Machine &) {
    return std::make_unique<Widget>(static_cast<uint16_t>(section.number("port")),
                                    static_cast<uint8_t>(section.number("reset")));
  });
  // Registering a second factory under the same section name is rejected.
  EXPECT_THROW(registry.add("widget", nullptr), std::invalid_argument);

  const auto profile =
      loadProfileText("w.profile", "[machine]\nram.top = 256M\n[widget]\nport = 0x600\nreset = 0x42\n", schema);
  PersistentState state;
  Machine machine(profile, state, registry);
  auto *widget = machine.findDevice<Widget>();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(machine.device("widget"), widget);
  EXPECT_EQ(widget->attaches, 1);
  EXPECT_EQ(machine.io().read(0x600, 1), 0x42u);
  machine.io().write(0x600, 1, 7);
  // resetDevices restores the profile's reset value 0x42 over the 7 written just before.
  machine.resetDevices();
  EXPECT_EQ(machine.io().read(0x600, 1), 0x42u);
  EXPECT_EQ(machine.device("absent"), nullptr);
}

} // namespace
} // namespace vp
