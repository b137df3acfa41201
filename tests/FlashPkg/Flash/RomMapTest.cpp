// ROM maps and protected regions: the platform map under the force-flash
// settings, the BVDT map of an image, the whole and external maps, the
// special-area selection, and the merge of partly protected blocks.
#include <cstring>
#include <functional>

#include "FlashFixture.h"

namespace flash_write_test {
namespace {

// One filled entry of the protected table; End is inclusive, so a region of 0x2000 bytes at
// 0xFFFC4000 reads back with End 0xFFFC5FFF.
struct Slot {
  uint8_t type;
  uint32_t start;
  uint32_t end;
  bool operator==(const Slot &) const = default;
};

class RomMapTest : public FlashTest {
protected:
  // Takes a Start of zero as an unused slot and keeps table order, so a comparison sees the filled
  // entries in the order the engine stored them.
  std::vector<Slot> slots() {
    std::vector<Slot> out;
    for (int i = 0; i < ROM_MAP_PROTECTED_SLOTS; ++i)
      if (rom().Protected.Start[i] != 0)
        out.push_back({rom().Protected.Type[i], rom().Protected.Start[i], rom().Protected.End[i]});
    return out;
  }
  // Block indexes whose Reserved flag is set, in ascending order, over the engine's block table
  // rather than the fixture's blockCount.
  std::vector<uint32_t> reservedBlocks() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < rom().Blocks.Count; ++i)
      if (rom().Blocks.Blocks[i].Reserved)
        out.push_back(i);
    return out;
  }
};

struct PlatformMapCase {
  const char *label;
  std::function<void(WFLASH_SETTINGS &)> set;
  std::vector<Slot> expected;
  // Whether the "ROM MAP Protection" heading reaches the console.
  bool printed; // the protected list is printed
};

TEST_F(RomMapTest, PlatformMapFollowsTheForceFlashSettings) {
  const std::string regions = region(0, 0xFFFC1000, 0x1000, true) + region(0x02, 0xFFFC4000, 0x2000) +
                              region(0x03, 0xFFFC8000, 0x1000) + region(0x04, 0xFFFCA000, 0x1000);
  // The private region is declared with type 0 but is expected back with type 0xFE.
  const Slot priv{0xFE, 0xFFFC1000, 0xFFFC1FFF}, variable{0x02, 0xFFFC4000, 0xFFFC5FFF};
  const Slot dxe{0x03, 0xFFFC8000, 0xFFFC8FFF}, ec{0x04, 0xFFFCA000, 0xFFFCAFFF};
  const PlatformMapCase cases[] = {
      {"default protects every region", [](WFLASH_SETTINGS &) {}, {priv, variable, dxe, ec}, false},
      {"EC force flag drops the EC region even with -pq",
       [](WFLASH_SETTINGS &s) {
         // ForceType is indexed by region type; the console line "TYPE: 4 ... EC" shows that type
         // 4 is the EC region.
         s.ForceType[0x04] = TRUE;
         s.QueryProtectMap = TRUE;
       },
       {priv, variable, dxe},
       true},
      {"ALL with -rva keeps only Variable",
       [](WFLASH_SETTINGS &s) { s.ForceAll = s.PreserveVariable = TRUE; },
       {priv, variable},
       false},
      {"ALL with -rva and -pq records every region",
       [](WFLASH_SETTINGS &s) { s.ForceAll = s.PreserveVariable = s.QueryProtectMap = TRUE; },
       {priv, variable, dxe, ec},
       true},
      {"ALP protects nothing", [](WFLASH_SETTINGS &s) { s.Alp = TRUE; }, {}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // Each case boots afresh, so neither the settings nor the protected table of the previous case
    // carry over.
    boot(regions);
    c.set(settings());
    ASSERT_TRUE(probe_->SMI_GetPlatformRomMap());
    EXPECT_EQ(slots(), c.expected);
    EXPECT_EQ(consoleHas("        ROM MAP Protection\r\n"), c.printed);
    if (c.printed) {
      // The EC line is printed only when the EC region is still in the table, which is the case
      // with four slots.
      EXPECT_EQ(consoleHas("  TYPE:  4  DESP:            EC"), c.expected.size() == 4);
    }
    // With ALP the engine also turns on both NvStorage and factory-copy updates.
    if (settings().Alp) {
      EXPECT_TRUE(settings().UpdateNvStorage && settings().UpdateFactoryCopy);
    }
  }
}

TEST_F(RomMapTest, PlatformMapFillsAtMost254SlotsAndSkipsTheProtectedList) {
  std::string regions;
  // Region i starts at romBase + 0x100 * (i + 1), so the 254th slot holds i = 253 at romBase +
  // 0x100 * 254; the later private regions and the DXE region find no slot.
  for (uint32_t i = 0; i < 260; ++i)
    regions += region(0, romBase + 0x100 * (i + 1), 0x10, true);
  regions += region(0x03, 0xFFFC8000, 0x1000);
  boot(regions);
  ASSERT_TRUE(probe_->SMI_GetPlatformRomMap());
  auto filled = slots();
  ASSERT_EQ(filled.size(), 254u);
  EXPECT_EQ(filled.back(), (Slot{0xFE, romBase + 0x100 * 254, romBase + 0x100 * 254 + 0xF}));
}

TEST_F(RomMapTest, PlatformMapIsAskedOnceWhenTheRetryCountIsZero) {
  // A retry count of 0 still makes the call; only the retries are left out.
  boot(region(0x03, 0xFFFC8000, 0x1000));
  // With zero retries exactly one 12h call is made: it succeeds on a healthy firmware, and a
  // single injected failure then fails the whole query.
  settings().SmiRetry = 0;
  EXPECT_TRUE(probe_->SMI_GetPlatformRomMap());
  EXPECT_EQ(calls().size(), 1u);
  boot(region(0x03, 0xFFFC8000, 0x1000) + "[qelsa.fault]\nkind = fail\nfunction = 0x12\ncount = 1\n");
  settings().SmiRetry = 0;
  EXPECT_FALSE(probe_->SMI_GetPlatformRomMap());
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(RomMapTest, PlatformMapRetriesAFailingFirmware) {
  // Four failures followed by a success take five calls; five failures exhaust the five attempts
  // that the default settings allow.
  boot(region(0x03, 0xFFFC8000, 0x1000) + "[qelsa.fault]\nkind = fail\nfunction = 0x12\ncount = 4\n");
  EXPECT_TRUE(probe_->SMI_GetPlatformRomMap());
  EXPECT_EQ(calls().size(), 5u);
  boot(region(0x03, 0xFFFC8000, 0x1000) + "[qelsa.fault]\nkind = fail\nfunction = 0x12\ncount = 5\n");
  EXPECT_FALSE(probe_->SMI_GetPlatformRomMap());
}

struct MergeCase {
  const char *label;
  uint32_t start, end; // offsets in the ROM
  std::vector<uint32_t> reserved;
  // The byte ranges of the image that must be copied from the flash; every other image byte keeps
  // the 0x11 fill.
  std::vector<std::pair<uint32_t, uint32_t>> fromRom; // image byte ranges [from, to) taken from the ROM
};

TEST_F(RomMapTest, PartlyProtectedBlocksAreMergedFromTheRom) {
  const MergeCase cases[] = {
      {"aligned region keeps its blocks", 0x1000, 0x2FFF, {1, 2}, {}},
      {"region inside one block", 0x1800, 0x1FFF, {}, {{0x1800, 0x2000}}},
      {"region over three blocks", 0x1800, 0x3000, {2}, {{0x1800, 0x2000}, {0x3000, 0x3001}}},
      {"region ending on a block end", 0x1800, 0x3FFF, {2, 3}, {{0x1800, 0x2000}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    boot();
    std::memset(image(), 0x11, romSize);
    // Slot 0 is written directly, so the SMI map query is left out and only the merge is tested.
    rom().Protected.Start[0] = romBase + c.start;
    rom().Protected.End[0] = romBase + c.end;
    probe_->MarkReservedBlock();
    ASSERT_TRUE(probe_->ReProcessBlock(image()));
    EXPECT_EQ(reservedBlocks(), c.reserved);
    auto current = flash();
    std::vector<uint8_t> expected(romSize, 0x11);
    for (auto [from, to] : c.fromRom)
      std::copy(current.begin() + from, current.begin() + to, expected.begin() + from);
    EXPECT_EQ(std::memcmp(image(), expected.data(), romSize), 0);
  }
}

TEST_F(RomMapTest, AFailedReadKeepsThePartlyProtectedBlock) {
  // Every 14h read fails, so the merge cannot fetch the ROM bytes: ReProcessBlock returns false,
  // block 1 stays reserved and the image keeps its fill.
  boot("[qelsa.fault]\nkind = fail\nfunction = 0x14\n");
  std::memset(image(), 0x11, romSize);
  rom().Protected.Start[0] = romBase + 0x1800;
  rom().Protected.End[0] = romBase + 0x1FFF;
  probe_->MarkReservedBlock();
  EXPECT_FALSE(probe_->ReProcessBlock(image()));
  EXPECT_EQ(reservedBlocks(), std::vector<uint32_t>{1});
  EXPECT_EQ(image()[0x1800], 0x11);
}

TEST_F(RomMapTest, WholeRomMapFillsAtMostTheCallersCount) {
  std::string areas;
  for (uint32_t i = 0; i < 200; ++i) {
    char text[128];
    std::snprintf(text, sizeof text, "[qelsa.area]\ntype = 0x%02x\nstart = 0x%08x\nsize = 0x100\nattr = %u\n", i % 0x30,
                  romBase + 0x100 * i, i);
    areas += text;
  }
  boot(areas);
  // Two entries beyond the caller's count of 128 are zeroed, so a zero Start at index 128 shows
  // that nothing was written past that count.
  std::vector<WholeRomMapEntry> records(130);
  std::memset(records.data(), 0, records.size() * sizeof(WholeRomMapEntry));
  ASSERT_TRUE(probe_->SMI_GetWholeRomMap(records.data(), 128));
  EXPECT_EQ(uint32_t(records[127].Start), romBase + 0x100 * 127);
  // Offset is the area's start less romBase.
  EXPECT_EQ(uint32_t(records[127].Offset), 0x100u * 127);
  EXPECT_EQ(uint32_t(records[127].End), romBase + 0x100 * 128 - 1);
  EXPECT_EQ(uint32_t(records[127].Attributes), 127u);
  EXPECT_EQ(uint32_t(records[128].Start), 0u);
}

TEST_F(RomMapTest, SpecialAreaSelectionKeepsThe32FirstRegionsAndSaysSo) {
  std::string areas;
  for (uint32_t i = 0; i < 40; ++i) {
    char text[128];
    std::snprintf(text, sizeof text, "[qelsa.area]\ntype = 0x06\nstart = 0x%08x\nsize = 0x800\n",
                  romBase + 0x1000 * i + 0x800);
    areas += text;
  }
  // Forty NvStorage-type areas of 0x800 bytes each sit in the upper halves of blocks 0 to 39; only
  // the first 32 fit, and the warning counts the 8 that are dropped.
  boot(areas + "[qelsa.area]\ntype = 0x03\nstart = 0xFFFF0000\nsize = 0x1000\n");
  probe_->Global->Options.SpecialNvStorage = 1;
  probe_->GetSecureDataMap();
  EXPECT_EQ(uint32_t(rom().SecureData[31].Start), romBase + 0x1000 * 31 + 0x800);
  EXPECT_TRUE(consoleHas("Warning: 8 selected regions beyond the first 32 are not updated."));
}

TEST_F(RomMapTest, SpecialAreaBlocksCoverTheRegionAndProtectTheRest) {
  // The area covers 0xFFFC1800..0xFFFC37FF: block 2 wholly and blocks 1 and 3 in part, and every
  // other block stays reserved.
  boot("[qelsa.area]\ntype = 0x10\nstart = 0xFFFC1800\nsize = 0x2000\n");
  probe_->Global->Options.SpecialOemData = 1;
  probe_->GetSecureDataMap();
  probe_->ProcessSecureDataBlock();
  std::vector<uint32_t> writable;
  for (uint32_t i = 0; i < blockCount; ++i)
    if (!rom().Blocks.Blocks[i].Reserved)
      writable.push_back(i);
  EXPECT_EQ(writable, (std::vector<uint32_t>{2, 3}));
  // The bytes of blocks 1 and 3 that lie outside the area become two protected slots of type 0.
  EXPECT_EQ(slots(), (std::vector<Slot>{{0, 0xFFFC1000, 0xFFFC17FF}, {0, 0xFFFC3800, 0xFFFC3FFF}}));
  // The merge then writes the head and tail blocks with their outside bytes from the ROM.
  ASSERT_TRUE(probe_->ReProcessBlock(image()));
  EXPECT_EQ(rom().Blocks.Blocks[1].Reserved, 0);
  EXPECT_EQ(rom().Blocks.Blocks[3].Reserved, 0);
}

TEST_F(RomMapTest, BvdtMapOfTheImageBecomesTheProtectedTable) {
  boot();
  std::vector<uint8_t> block(0x100, 0);
  std::memcpy(block.data(), "$BVDT", 5);
  std::memcpy(block.data() + 0x20, "$QELSA", 6);
  const uint8_t entries[][10] = {{0x02, 0x00, 0x40, 0xFC, 0xFF, 0x00, 0x20, 0, 0, 0},
                                 {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                 {0xFE, 0x00, 0x80, 0xFC, 0xFF, 0x00, 0x10, 0, 0, 0}};
  // Three rows follow the "$QELSA" tag and end at the 0xFF byte; "$ENDOFBVDT" closes the table.
  std::memcpy(block.data() + 0x26, entries, sizeof entries);
  block[0x26 + sizeof entries] = 0xFF;
  std::memcpy(block.data() + 0x80, "$ENDOFBVDT", 10);
  std::memcpy(image() + 0x3000, block.data(), block.size());
  ASSERT_TRUE(probe_->LoadBvdtRomMap(image(), romSize));
  EXPECT_TRUE(rom().Bvdt.Present);
  // Only two of the three rows are counted.
  EXPECT_EQ(rom().Bvdt.Count, 2u);
  settings().ForceAll = TRUE;
  ASSERT_TRUE(probe_->GetPlatformRomMapBvdt());
  // With ForceAll set, only one row remains as a protected slot.
  EXPECT_EQ(slots(), (std::vector<Slot>{{0, 0xFFFC8000, 0xFFFC8FFF}}));
  // Once the end marker is overwritten the table is rejected, and Present is cleared as well.
  std::memcpy(image() + 0x3080, "$ENDOFXXXX", 10);
  EXPECT_FALSE(probe_->LoadBvdtRomMap(image(), romSize));
  EXPECT_FALSE(rom().Bvdt.Present);
}

TEST_F(RomMapTest, SecureBootNvStorageIsProtectedUnlessAsked) {
  const std::string areas = "[qelsa.area]\ntype = 0x06\nstart = 0xFFFC4000\nsize = 0x2000\n"
                            "[qelsa.area]\ntype = 0x16\nstart = 0xFFFC8000\nsize = 0x1000\n";
  boot(areas);
  ASSERT_TRUE(probe_->GetProtectRegionInfoForSecureBootFeature());
  // NvEnd is the inclusive end of the type 0x06 area.
  EXPECT_EQ(rom().NvEnd, 0xFFFC5FFFu);
  rom().SecureBootProtectsNv = TRUE;
  probe_->MarkReservedBlock();
  // With SecureBootProtectsNv set, the NvStorage blocks 4 and 5 become reserved.
  EXPECT_EQ(reservedBlocks(), (std::vector<uint32_t>{4, 5}));
  // Every block is marked 1 first, so after the next MarkReservedBlock block 6, which lies outside
  // both areas, still reads 1.
  probe_->MarkAllBlocks(1);
  settings().UpdateNvStorage = TRUE;
  settings().UpdateFactoryCopy = TRUE;
  probe_->MarkReservedBlock();
  EXPECT_EQ(rom().Blocks.Blocks[4].Reserved, 0);
  EXPECT_EQ(rom().Blocks.Blocks[8].Reserved, 0);
  EXPECT_EQ(rom().Blocks.Blocks[6].Reserved, 1);
}

TEST_F(RomMapTest, ExternalMapSummarizesTheDescriptorRegions) {
  boot("[qelsa.descriptor]\ntype = 0\noffset = 0\nsize = 0x1000\naccess = 0\n"
       "[qelsa.descriptor]\ntype = 1\noffset = 0x10000\nsize = 0x30000\n"
       "[qelsa.descriptor]\ntype = 2\noffset = 0x1000\nsize = 0x8000\n"
       "[qelsa.descriptor]\ntype = 2\noffset = 0x9000\nsize = 0x7000\naccess = 0\n");
  ASSERT_TRUE(probe_->SMI_GetExternalRomMap(nullptr, 0));
  EXPECT_EQ(rom().PlatformExternal.Size[1], 0x30000u);
  // The two type-2 descriptor regions add up to 0x8000 + 0x7000 = 0xF000, and the 0 access of the
  // second one shows in Access[2].
  EXPECT_EQ(rom().PlatformExternal.Size[2], 0xF000u);
  EXPECT_EQ(rom().PlatformExternal.Access[2], 0);
  EXPECT_EQ(rom().PlatformExternal.Access[1], 1);
  // No image map was passed in, so the image's external map reads 0xFF.
  EXPECT_EQ(rom().ImageExternal.Map[0], 0xFF);
  ASSERT_TRUE(probe_->DumpExternalRomMap());
  EXPECT_TRUE(consoleHas("TYPE:  1  DESP:           BIOS Offset:    10000 Size:    30000  Access: 1")) << console();
  boot();
  // With KvoProcessor set, the dump prints no region lines.
  probe_->Global->KvoProcessor = TRUE;
  ASSERT_TRUE(probe_->DumpExternalRomMap());
  EXPECT_FALSE(consoleHas("TYPE:"));
}

} // namespace
} // namespace flash_write_test
