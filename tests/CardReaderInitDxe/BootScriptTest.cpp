// The boot-script library and the platform's replay: every entry kind and
// width, a table that outgrows its first allocation, and refused requests.
#include "SmallDriverFixture.h"

#include "VirtualPlatform/Services/BootScript.h"
#include "VirtualPlatform/Services/PciEnumeration.h"

namespace kvo::test {
namespace {

class BootScript : public SmallDriverTest {};

TEST_F(BootScript, EntriesOfEveryKindAndWidthSurviveGrowthAndReplay) {
  boot();
  start("BootScriptProbeDxe");

  auto script = vp::readBootScript(*fw_);
  ASSERT_TRUE(script.present);
  ASSERT_TRUE(script.error.empty()) << script.error;
  ASSERT_EQ(script.entries.size(), 3u + 400u);

  const auto &io = script.entries[0];
  EXPECT_EQ(io.op, vp::BootScriptOp::IoWrite);
  EXPECT_EQ(io.width, 1u);
  EXPECT_EQ(io.address, 0x80u);
  EXPECT_EQ(io.values, (std::vector<uint64_t>{0x11, 0x22, 0x33}));

  const auto &mem = script.entries[1];
  EXPECT_EQ(mem.op, vp::BootScriptOp::MemWrite);
  EXPECT_EQ(mem.width, 8u);
  EXPECT_EQ(mem.values, (std::vector<uint64_t>{0x0123456789ABCDEFull}));

  const auto &pci = script.entries[2];
  EXPECT_EQ(pci.op, vp::BootScriptOp::PciConfigWrite);
  EXPECT_EQ(pci.width, 2u);
  EXPECT_EQ(pci.address, 0x00140378u);
  EXPECT_EQ(pci.pciRegister(), 0x78);
  EXPECT_EQ(pci.values, (std::vector<uint64_t>{0xBEEF}));

  for (size_t i = 0; i < 400; ++i) {
    const auto &fill = script.entries[3 + i];
    ASSERT_EQ(fill.pciRegister(), 0x400 + (i % 16) * 4) << i;
    ASSERT_EQ(fill.values, (std::vector<uint64_t>{i})) << i;
  }
  // One table, published once more after each move; the old allocations are returned.
  EXPECT_EQ(configurationTableCount({0x6a4c2d1e, 0x83f5, 0x4b0a, {0x9e, 0x27, 0x5d, 0x31, 0xc8, 0x40, 0x7b, 0x92}}),
            1u);

  fw_->machine().trace().clear();
  inFirmware([&] { vp::simulateS3Resume(*fw_); });
  EXPECT_EQ(fw_->machine().memory().read<uint64_t>(mem.address), 0x0123456789ABCDEFull);
  EXPECT_EQ(fw_->machine().pci().find({0, 0x14, 3})->cfgRead(0x78, 2), 0xBEEFu);
  EXPECT_EQ(fw_->machine().pci().find({0, 0x14, 3})->cfgRead(0x43C, 4), 399u);
  std::vector<std::pair<uint64_t, uint64_t>> ioWrites;
  for (const auto &record : traced({vp::TraceKind::IoWrite}))
    ioWrites.emplace_back(record.address, record.value);
  EXPECT_EQ(ioWrites, (std::vector<std::pair<uint64_t, uint64_t>>{{0x80, 0x11}, {0x81, 0x22}, {0x82, 0x33}}));
}

TEST_F(BootScript, DriversShareOneScriptInLoadOrder) {
  boot();
  start("BootScriptProbeDxe");
  start("CardReaderInitDxe");
  inFirmware([&] { vp::finishPciEnumeration(*fw_); });

  auto script = vp::readBootScript(*fw_);
  ASSERT_TRUE(script.error.empty()) << script.error;
  ASSERT_EQ(script.entries.size(), 403u + 15u);
  EXPECT_EQ(script.entries[403].pciRegister(), 0xD0);
  EXPECT_EQ(script.entries[403].values.at(0), 0u);
  EXPECT_EQ(script.entries.back().values.at(0), 0x80000000u);
}

TEST_F(BootScript, CorruptTableIsReportedNotReplayed) {
  boot();
  start("BootScriptProbeDxe");
  auto *table = static_cast<uint8_t *>(
      configurationTable({0x6a4c2d1e, 0x83f5, 0x4b0a, {0x9e, 0x27, 0x5d, 0x31, 0xc8, 0x40, 0x7b, 0x92}}));
  ASSERT_NE(table, nullptr);
  // First entry's length: not a multiple of 8.
  table[32 + 2] = 0x13;
  auto script = vp::readBootScript(*fw_);
  EXPECT_NE(script.error, "");

  fw_->machine().trace().clear();
  inFirmware([&] { vp::simulateS3Resume(*fw_); });
  EXPECT_TRUE(traced({vp::TraceKind::IoWrite, vp::TraceKind::PciWrite, vp::TraceKind::MmioWrite}).empty());
}

} // namespace
} // namespace kvo::test
