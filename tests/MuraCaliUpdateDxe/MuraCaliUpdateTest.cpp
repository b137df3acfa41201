// The calibration update flow through the virtual platform: the CMOS flag,
// the file from the EFI system partitions, the region in the SPI flash byte
// for byte, the progress lines and the software-SMI writes around it.
#include "SmallDriverFixture.h"

#include "VirtualPlatform/Devices/Spi/SpiHostController.h"

namespace kvo::test {
namespace {

constexpr uint8_t flagIndex = 0xF9;
constexpr uint32_t regionBase = 0xAA0000;
constexpr uint32_t regionSize = 0x200000;
constexpr const char *fileName = "Korvel/MuraCali.tar";

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(seed ^ (i * 13) ^ (i >> 9));
  return bytes;
}

std::string expectedTranscript() {
  static const int percents[] = {3,  6,  9,  12, 15, 18, 21, 25, 28, 31, 34, 37, 40, 43, 46, 50,
                                 53, 56, 59, 62, 65, 68, 71, 75, 78, 81, 84, 87, 90, 93, 96, 100};
  std::string text = "Start to update OLED Mura Calibration data!\nFlash Start!\n";
  for (int block = 1; block <= 32; ++block) {
    char line[80];
    std::snprintf(line, sizeof line, "Flashed 0x%08x bytes of 0x00200000 (%3d%%)\n", block * 0x10000,
                  percents[block - 1]);
    text += line;
  }
  return text + "Flash end!\nOLED Mura Calibration data update is done!\n";
}

class MuraCaliUpdate : public SmallDriverTest {
protected:
  // A machine whose calibration region (and a margin around it) holds zeros, so that
  // both erasing and programming show.
  void bootWithFlag(uint8_t flag) {
    boot(defaultProfileText(), [&](vp::ProfileData &profile) { profile.cmos.extended[flagIndex] = flag; });
    // Reads of port 0x80 and the FIFO traffic would crowd out what these tests look at.
    fw_->machine().trace().setKinds({vp::TraceKind::IoWrite, vp::TraceKind::Note});
    spi_ = fw_->machine().findDevice<vp::SpiHostController>();
    auto flash = spi_->contents();
    std::fill(flash.begin() + regionBase - 0x1000, flash.begin() + regionBase + regionSize + 0x1000, 0x00);
  }

  void addVolume(const TempDir &dir, bool esp) {
    fw_->addVolume(vp::VolumeConfig{"FS" + std::to_string(fw_->volumes().size()), dir.path, esp, false});
  }

  std::vector<uint8_t> region() {
    auto flash = spi_->contents();
    return {flash.begin() + regionBase, flash.begin() + regionBase + regionSize};
  }

  void expectMarginsUntouched() {
    auto flash = spi_->contents();
    for (uint32_t i = 1; i <= 0x1000; ++i) {
      ASSERT_EQ(flash[regionBase - i], 0x00) << i;
      ASSERT_EQ(flash[regionBase + regionSize - 1 + i], 0x00) << i;
    }
  }

  std::vector<std::pair<uint64_t, uint64_t>> portWrites(std::initializer_list<uint16_t> ports) {
    std::vector<std::pair<uint64_t, uint64_t>> writes;
    for (const auto &record : traced({vp::TraceKind::IoWrite}))
      for (auto port : ports)
        if (record.address == port)
          writes.emplace_back(record.address, record.value);
    return writes;
  }

  uint8_t flag() { return fw_->machine().cmos().extended()[flagIndex]; }

  vp::SpiHostController *spi_ = nullptr;
};

TEST_F(MuraCaliUpdate, OneMegabyteFileFillsTheFirstHalfAndTheRestBecomesErased) {
  bootWithFlag(0xCA);
  TempDir esp;
  auto file = pattern(0x100000, 0x5C);
  esp.write(fileName, file);
  addVolume(esp, true);
  start("MuraCaliUpdateDxe");

  auto bytes = region();
  ASSERT_TRUE(std::equal(file.begin(), file.end(), bytes.begin()));
  ASSERT_TRUE(std::all_of(bytes.begin() + 0x100000, bytes.end(), [](uint8_t b) { return b == 0xFF; }));
  expectMarginsUntouched();
  EXPECT_EQ(fw_->conOut().transcript(), onConsole(expectedTranscript()));
  EXPECT_EQ(flag(), 0x00);

  // Flag cleared before the update and again after it; 0xE8 before and 0xE7 after the flash work.
  using W = std::vector<std::pair<uint64_t, uint64_t>>;
  EXPECT_EQ(portWrites({0x72, 0x73, 0xB0}),
            (W{{0x72, 0xF9}, {0x72, 0xF9}, {0x73, 0x00}, {0xB0, 0xE8}, {0xB0, 0xE7}, {0x72, 0xF9}, {0x73, 0x00}}));
  // Every erase and program went through with writing open; the control register was put back.
  for (const auto &command : spi_->commands())
    ASSERT_FALSE(command.blocked);
  EXPECT_EQ(fw_->machine().mmio().read(spi_->base(), 4), 0u);
  size_t erases = 0;
  for (const auto &command : spi_->commands())
    erases += command.opcode == 0xD8;
  EXPECT_EQ(erases, 32u);
  // Nothing is left allocated but the driver's shared tables.
  for (const auto &leak : fw_->leaks())
    EXPECT_LT(leak.bytes, 0x1000u) << leak.owner;
}

TEST_F(MuraCaliUpdate, LaterSystemPartitionWinsForTheBytesItCovers) {
  bootWithFlag(0xCA);
  TempDir first, plain, second;
  auto a = pattern(0x100000, 0xA1);
  auto b = pattern(0x80000, 0xB2);
  first.write(fileName, a);
  plain.write(fileName, pattern(regionSize, 0xC3)); // not a system partition: ignored
  second.write(fileName, b);
  addVolume(first, true);
  addVolume(plain, false);
  addVolume(second, true);
  start("MuraCaliUpdateDxe");

  auto bytes = region();
  ASSERT_TRUE(std::equal(b.begin(), b.end(), bytes.begin()));
  ASSERT_TRUE(std::equal(a.begin() + 0x80000, a.end(), bytes.begin() + 0x80000));
  ASSERT_TRUE(std::all_of(bytes.begin() + 0x100000, bytes.end(), [](uint8_t v) { return v == 0xFF; }));
  expectMarginsUntouched();
}

struct NoUpdateCase {
  const char *label;
  uint8_t flag;
  bool esp;
  size_t fileSize; // 0: no file at all
};

void PrintTo(const NoUpdateCase &c, std::ostream *out) {
  *out << c.label;
}

class MuraCaliNoUpdate : public MuraCaliUpdate, public ::testing::WithParamInterface<NoUpdateCase> {};

TEST_P(MuraCaliNoUpdate, RegionStaysUntouchedAndTheFlagIsCleared) {
  const auto &c = GetParam();
  bootWithFlag(c.flag);
  TempDir dir;
  std::filesystem::create_directories(dir.path / "Korvel");
  if (c.fileSize == 1)
    dir.write(fileName, {});
  else if (c.fileSize != 0)
    dir.write(fileName, pattern(c.fileSize, 0x77));
  addVolume(dir, c.esp);
  start("MuraCaliUpdateDxe");

  auto bytes = region();
  ASSERT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t v) { return v == 0x00; }));
  expectMarginsUntouched();
  EXPECT_EQ(flag(), 0x00);
  EXPECT_TRUE(spi_->commands().empty());
  EXPECT_EQ(fw_->conOut().transcript(), "");
  EXPECT_TRUE(portWrites({0xB0}).empty());
  EXPECT_TRUE(fw_->leaks().size() <= 2u);
}

INSTANTIATE_TEST_SUITE_P(MuraCali, MuraCaliNoUpdate,
                         ::testing::Values(NoUpdateCase{"FlagCB", 0xCB, true, 0x1000},
                                           NoUpdateCase{"FlagClear", 0x00, true, 0x1000},
                                           NoUpdateCase{"NoSystemPartition", 0xCA, false, 0x1000},
                                           NoUpdateCase{"NoFile", 0xCA, true, 0},
                                           NoUpdateCase{"EmptyFile", 0xCA, true, 1},
                                           NoUpdateCase{"FileTooLarge", 0xCA, true, regionSize + 1}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace kvo::test
