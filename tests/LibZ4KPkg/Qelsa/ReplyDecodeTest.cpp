// The replies the tool reads: 10h identification, 11h platform information
// with its extended entries, 13h size codes and block maps, 46h OEM text;
// from the reference firmware and from hand-made replies.
#include "QelsaFixture.h"

#include <cstring>

namespace qelsa_test {
namespace {

using ReplyDecode = QelsaTest;

// Copies a zero-terminated CHAR16 string, so results can be compared with u"" literals.
std::u16string text(const CHAR16 *units) {
  return std::u16string(reinterpret_cast<const char16_t *>(units));
}

TEST_F(ReplyDecode, IdentifyReportsVersionPowerCustomerAndFilter) {
  Keys keys = defaultKeys();
  keys["version"] = "0x1805";
  keys["power.battery"] = "57";
  keys["customer_id"] = "0x1C3D";
  keys["cmdfilt"] = "\"01 02 03\"";
  keys["cmdfilt.offset"] = "100";
  boot(keys);
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  UINT8 buffer[QELSA_IDENTIFY_BUFFER_SIZE] = {};
  probe_->InputToolInformation(buffer);
  EXPECT_EQ(std::memcmp(buffer,
                        "$VER\x04\x00"
                        "12i$QELSA204\xFF",
                        19),
            0);
  buffer[4] = 9; // the layer forces byte 4 back to 4
  UINT8 ah = 0xAA, ch = 0, cl = 0;
  // AH is preset to 0xAA, so the check for 0 proves the layer wrote it.
  ASSERT_EQ(probe_->Z4KIsSupportQelsa(buffer, sizeof buffer, &ah, &ch, &cl), QELSA_SUCCESS);
  // The firmware version comes back split into CH (high byte) and CL (low byte).
  EXPECT_EQ((ch << 8) | cl, 0x1805);
  EXPECT_EQ(ah, 0);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 57);
  EXPECT_EQ(buffer[11] | buffer[12] << 8, 0x1C3D);
  EXPECT_EQ(std::memcmp(buffer + 100, "$CMDFILT", 8), 0);
  EXPECT_EQ(buffer[108], 15);
  EXPECT_EQ(buffer[112], 1);
  // The first access of the 10h call is the model reading the tool's buffer. Its byte 4 shows what
  // the layer sent after overwriting the 9.
  auto sent = model().callsTo(0x10).back().accesses.front();
  EXPECT_FALSE(sent.write);
  EXPECT_EQ(sent.bytes[4], 4);
}

// Both cases use the same model flags, so the switches must come out the same whether or not
// extended entries are present. Without them the extra texts read "N/A".
TEST_F(ReplyDecode, PlatformInformationWithAndWithoutExtendedEntries) {
  struct Case {
    const char *label;
    Keys changes;
    std::u16string suffix, text1, text2;
  };
  const Case cases[] = {
      {"suffix and two texts",
       {{"version_suffix", "B2"}, {"ext.text1", "Board"}, {"ext.text2", "Kvo"}},
       u"B2",
       u"Board",
       u"Kvo"},
      {"area 2 unchanged", {{"extinfo", "no"}}, u"N/A", u"N/A", u"N/A"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Keys keys = defaultKeys();
    for (const auto &[key, value] : c.changes)
      keys[key] = value;
    keys["model_flags"] = "0x85";
    keys["model_flags.ecx"] = "0x3";
    boot(keys);
    ASSERT_EQ(probe_->QelsaInit(), 0u);
    UINT8 area[320] = {}, ext[256] = {};
    UINT8 flags = 0;
    UINT32 extra = 0;
    ASSERT_EQ(probe_->Z4KGetPlatformInfoFFT(area, ext, &flags, &extra), QELSA_SUCCESS);
    auto record = std::make_unique<Z4K_PLATFORM_INFO_RECORD>();
    Z4K_PLATFORM_SWITCHES switches = {};
    ASSERT_TRUE(probe_->Z4KDecodePlatformInfo(area, ext, flags, extra, record.get(), &switches));
    EXPECT_EQ(text(record->ModelName), u"KVO-DT1");
    EXPECT_EQ(text(record->BiosVersion), u"KVO.DT1.0102");
    EXPECT_EQ(text(record->VersionSuffix), c.suffix);
    EXPECT_EQ(text(record->ExtraText1), c.text1);
    EXPECT_EQ(text(record->ExtraText2), c.text2);
    EXPECT_EQ(text(record->OemExtendedText), u"");
    EXPECT_TRUE(switches.PlatformCheck);
    EXPECT_FALSE(switches.VersionCheck);
    EXPECT_TRUE(switches.SameVersionAllowed);
    EXPECT_TRUE(switches.ShowModelName);
    EXPECT_TRUE(switches.AllowAlp);
    EXPECT_TRUE(switches.SkipModelCheck);
  }
}

// A hand-built extended area whose entry count and one entry's length claim more than the 256-byte
// area holds. Decoding still succeeds, and the texts stay "N/A". The switches pointer may be null.
TEST_F(ReplyDecode, ExtendedEntriesThatOverrunTheAreaStopTheWalk) {
  boot();
  UINT8 area[320] = {}, ext[256] = {};
  std::memcpy(ext, "$EXTINFO", 8);
  ext[8] = 200; // far more entries than the area holds
  ext[12] = 7;  // a skipped type of 10 bytes
  ext[13] = 10;
  ext[27] = 2;    // the suffix entry
  ext[28] = 0xF0; // claims 240 bytes: beyond the area
  auto record = std::make_unique<Z4K_PLATFORM_INFO_RECORD>();
  ASSERT_TRUE(probe_->Z4KDecodePlatformInfo(area, ext, 0x80, 0, record.get(), nullptr));
  EXPECT_EQ(text(record->VersionSuffix), u"N/A");
  EXPECT_EQ(text(record->ModelName), u"N/A");
}

// One 13h reply and the layout expected from it. base is 4 GiB minus size.
struct RomCase {
  const char *label;
  std::vector<uint8_t> partInfo; // byte 0 and, for 0xFF, the size at 68
  std::vector<uint8_t> map;
  UINT64 size, base;
  UINT32 blockSize, runs;
  UINT64 mapped;
};

// 72 bytes with the size code at byte 0 and a 32-bit size at 68, in host byte order.
std::vector<uint8_t> partInfo(uint8_t code, uint32_t large = 0) {
  std::vector<uint8_t> info(72, 0);
  info[0] = code;
  std::memcpy(info.data() + 68, &large, 4);
  return info;
}

// Each run is 4 little-endian bytes: the block size in 256-byte units, then the block count. 0x100
// units is 64 KiB and 0x10 units is 4 KiB. An optional FF FF 00 00 terminator follows, and the map
// is zero-padded to 256.
std::vector<uint8_t> mapOf(std::initializer_list<std::pair<uint16_t, uint16_t>> runs, bool terminator = true) {
  std::vector<uint8_t> map;
  for (auto [units, count] : runs) {
    map.insert(map.end(), {uint8_t(units), uint8_t(units >> 8), uint8_t(count), uint8_t(count >> 8)});
  }
  if (terminator)
    map.insert(map.end(), {0xFF, 0xFF, 0, 0});
  map.resize(256, 0);
  return map;
}

// The expected sizes follow 64 KiB shifted left by the code: 0 gives 0x10000, 5 gives 0x200000, 8
// gives 0x1000000, 11 gives 0x8000000. Code 0x20 is expected to yield 4 MiB with no runs.
TEST_F(ReplyDecode, RomSizeCodesAndBlockMaps) {
  std::vector<uint8_t> endless;
  // 64 runs of one 64 KiB block with no terminator. With at most 255 bytes read, only 63 whole
  // 4-byte runs are decoded.
  for (int i = 0; i < 64; ++i)
    endless.insert(endless.end(), {0x00, 0x01, 0x01, 0x00});
  const RomCase cases[] = {
      {"code 0xFF with 16 MiB at 68", partInfo(0xFF, 0x01000000), mapOf({{0x100, 256}}), 0x01000000, 0xFF000000,
       0x10000, 1, 0x01000000},
      {"32 x 64 KiB then FFFF", partInfo(5), mapOf({{0x100, 32}}), 0x200000, 0xFFE00000, 0x10000, 1, 0x200000},
      {"code 11: 128 MiB", partInfo(11), mapOf({{0x10, 16}, {0x100, 2047}}), 0x8000000, 0xF8000000, 0x10000, 2,
       0x1000 * 16 + 0x10000ull * 2047},
      {"4 KiB blocks only", partInfo(0), mapOf({{0x10, 16}}), 0x10000, 0xFFFF0000, 0x1000, 1, 0x10000},
      {"code out of range", partInfo(0x20), mapOf({}), 0x400000, 0xFFC00000, 0, 0, 0},
      {"no terminator: 255 bytes at most", partInfo(8), endless, 0x1000000, 0xFF000000, 0x10000, 63, 63 * 0x10000},
  };
  boot();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Z4K_ROM_LAYOUT layout;
    ASSERT_TRUE(probe_->Z4KDecodeBiosRomInfo(c.partInfo.data(), c.map.data(), 256, &layout));
    EXPECT_EQ(layout.RomSize, c.size);
    EXPECT_EQ(layout.RomBase, c.base);
    EXPECT_EQ(layout.BlockSize, c.blockSize);
    EXPECT_EQ(layout.RunCount, c.runs);
    EXPECT_EQ(layout.MappedBytes, c.mapped);
  }
}

TEST_F(ReplyDecode, BlockMapFromTheFirmwareMatchesItsPart) {
  // 4 KiB x 16 + 64 KiB x 254 + 32 KiB x 2 = 0x10000 + 0xFE0000 + 0x10000 = 16 MiB, so the mapped
  // bytes must equal the part size.
  const std::string flash = "[qelsa.flash]\nsize = 16M\nblocks = 4K*16, 64K*254, 32K*2\n";
  bootText(qelsaSection(defaultKeys()) + flash);
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  UINT8 info[72] = {}, map[256] = {};
  ASSERT_EQ(probe_->Z4KGetBiosRomInfo(0, info, map, sizeof map), QELSA_SUCCESS);
  Z4K_ROM_LAYOUT layout;
  ASSERT_TRUE(probe_->Z4KDecodeBiosRomInfo(info, map, sizeof map, &layout));
  EXPECT_EQ(layout.RomSize, 16u << 20);
  EXPECT_EQ(layout.RomBase, 0xFF000000u);
  EXPECT_EQ(layout.RunCount, 3u);
  EXPECT_EQ(layout.BlockSize, 0x10000u) << "a 64 KiB run sets the block size";
  EXPECT_EQ(layout.MappedBytes, layout.RomSize);

  // The 16 MiB size is sent through code 0xFF and the size field at byte 68, with no map
  // terminator. This gives 63 runs, as in the hand-made case.
  bootText(qelsaSection(defaultKeys()) + "[qelsa.flash]\nsize = 16M\nsize_code = 0xFF\nmap.terminator = no\n");
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  ASSERT_EQ(probe_->Z4KGetBiosRomInfo(0, info, map, sizeof map), QELSA_SUCCESS);
  ASSERT_TRUE(probe_->Z4KDecodeBiosRomInfo(info, map, sizeof map, &layout));
  EXPECT_EQ(layout.RomSize, 16u << 20);
  EXPECT_EQ(layout.RunCount, 63u);
}

TEST_F(ReplyDecode, OemTextIsWidenedWithinItsArea) {
  boot();
  auto record = std::make_unique<Z4K_PLATFORM_INFO_RECORD>();
  std::memset(record.get(), 0, sizeof *record);
  std::vector<uint8_t> area(280, 0);
  std::memcpy(area.data(), "$BBO", 4);
  // The size at byte 4 counts the 8-byte header, so 13 leaves 5 characters of text.
  uint32_t size = 8 + 5;
  std::memcpy(area.data() + 4, &size, 4);
  std::memcpy(area.data() + 8, "OEM-X", 5);
  EXPECT_TRUE(probe_->Z4KDecodeOem1Info(area.data(), 280, record.get()));
  EXPECT_EQ(text(record->OemExtendedText), u"OEM-X");
  // A size equal to the bare header leaves no text, and decoding reports FALSE.
  size = 8;
  std::memcpy(area.data() + 4, &size, 4);
  EXPECT_FALSE(probe_->Z4KDecodeOem1Info(area.data(), 280, record.get()));
  // A size far beyond the area: at most 255 characters, never past the area.
  size = 0xFFFFFFFF;
  std::memcpy(area.data() + 4, &size, 4);
  std::memset(area.data() + 8, 'x', 272);
  EXPECT_TRUE(probe_->Z4KDecodeOem1Info(area.data(), 280, record.get()));
  EXPECT_EQ(text(record->OemExtendedText).size(), 255u);
}

} // namespace
} // namespace qelsa_test
