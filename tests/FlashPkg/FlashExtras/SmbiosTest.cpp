// SMBIOS preservation through the whole shell flow: the running ROM's DMI
// store keeps the records of the preserved types in the new image at the
// same place; every other byte takes the new image.
#include "ExtrasFixture.h"
#include "Tools/ImageTool/RegionTables.h"

namespace flash::test::extras {
namespace {

constexpr uint32_t storeOffset = 0x30000;

std::vector<uint8_t> text(const std::string &value) {
  return {value.begin(), value.end()};
}

/// What the factory wrote: BIOS, system (serial number), board, chassis (asset tag), OEM strings.
std::vector<imagetool::DmiRecord> factoryRecords() {
  return {{0, text("BIOS-F")},
          {1, text("SN-0042-XYZ")},
          {2, text("BOARD-F"), false},
          {3, text("ASSET-7788")},
          {11, text("OEM-F")}};
}

/// The new image's generic store, same shape with other texts.
std::vector<imagetool::DmiRecord> genericRecords() {
  return {{0, text("BIOS-N")},
          {1, text("SN-0000-000")},
          {2, text("BOARD-N")},
          {3, text("ASSET-0000")},
          {11, text("OEM-N")}};
}

std::vector<uint8_t> recordBytes(const std::vector<imagetool::DmiRecord> &records) {
  auto store = imagetool::buildDmiStore(records);
  return {store.begin() + 4, store.end() - 1};
}

class Smbios : public ExtrasTest {
protected:
  void prepareStores(const std::vector<uint8_t> &current, const std::string &ini = "", bool imageStore = true) {
    auto image = baseImage();
    if (imageStore) {
      auto generic = imagetool::buildDmiStore(genericRecords());
      std::copy(generic.begin(), generic.end(), image.begin() + storeOffset);
    }
    prepare("", ini, image);
    if (!current.empty())
      pokeFlash(storeOffset, current);
  }
  /// The image as the flash must now hold it: the records given at the store's start.
  std::vector<uint8_t> expectedFlash(const std::vector<uint8_t> &records) {
    auto expected = image_;
    std::copy(records.begin(), records.end(), expected.begin() + storeOffset + 4);
    for (uint32_t offset = 0; offset < romSize; ++offset) {
      uint64_t address = uint64_t{romBase} + offset;
      if ((address >= bootBlockStart && address < uint64_t{bootBlockStart} + bootBlockSize) ||
          (address >= variableStart && address < variableStart + variableSize))
        expected[offset] = before_[offset];
    }
    return expected;
  }
};

TEST_F(Smbios, SerialNumberAndAssetTagSurviveByteForByte) {
  prepareStores(imagetool::buildDmiStore(factoryRecords()));
  auto result = run({u"new.bin", u"-r1", u"-r3"});
  ASSERT_TRUE(result.mainResult) << screen();
  EXPECT_TRUE(shows("                           Save SMBIOS Structures\n")) << screen();
  auto kept = recordBytes({factoryRecords()[1], factoryRecords()[3]});
  EXPECT_EQ(flash(), expectedFlash(kept)) << differences(expectedFlash(kept));
}

struct PreserveCase {
  const char *name;
  std::vector<std::u16string> arguments;
  std::string ini;
  std::vector<imagetool::DmiRecord> kept; // records that land at the store's start
};

TEST_F(Smbios, KeptTypesFromSwitchesAndConfiguration) {
  auto f = factoryRecords();
  // The board record (type 2) is marked invalid in the running ROM: it is dropped, the later ones move up.
  const PreserveCase cases[] = {
      {"-ra", {u"new.bin", u"-ra"}, "", {f[0], f[1], f[3], f[4]}},
      {"Flag=1", {u"new.bin"}, "[PreserveDmiData]\nFlag=1\n", {f[0], f[1], f[3], f[4]}},
      {"Flag=2", {u"new.bin"}, "[PreserveDmiData]\nFlag=2\nPreserveType1=11\nPreserveType2=2\n", {f[4]}},
      {"-r2 only", {u"new.bin", u"-r2"}, "", {}},
      {"nothing asked", {u"new.bin"}, "", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    prepareStores(imagetool::buildDmiStore(f), c.ini);
    auto result = run(c.arguments);
    ASSERT_TRUE(result.mainResult) << screen();
    EXPECT_EQ(flash(), expectedFlash(recordBytes(c.kept))) << differences(expectedFlash(recordBytes(c.kept)));
    EXPECT_EQ(shows("Save SMBIOS Structures"), std::string(c.name) != "nothing asked");
    TearDown();
  }
}

TEST_F(Smbios, RunningRomWithoutAStoreLeavesTheImageAsBuilt) {
  prepareStores({});
  auto result = run({u"new.bin", u"-ra"});
  ASSERT_TRUE(result.mainResult) << screen();
  EXPECT_EQ(flash(), expectedFlash({})) << differences(expectedFlash({}));
}

TEST_F(Smbios, DamagedStoresAreRefusedAndTheFlashUntouched) {
  auto unended = imagetool::buildDmiStore(factoryRecords());
  unended.pop_back();
  ASSERT_EQ(unended.size() % 4, 0u);
  const std::vector<uint8_t> pastTheEnd = {'$', 'D', 'M', 'I', 0x01, 0, 0xFF, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> zeroLength = {'$', 'D', 'M', 'I', 0x01, 0, 0xFF, 0x00, 0x00, 0xFF};
  std::vector<imagetool::DmiRecord> many(40, {1, std::vector<uint8_t>(120, 0x33)});
  struct Case {
    const char *name;
    std::vector<uint8_t> store;
    uint32_t offset;
    const char *reason;
  } cases[] = {
      // Ends exactly where the flash does, without its end record.
      {"no end record", unended, romSize - static_cast<uint32_t>(unended.size()), "it has no end record"},
      {"record past the flash", pastTheEnd, romSize - 16, "a record runs past the store"},
      {"record shorter than its head", zeroLength, storeOffset, "a record runs past the store"},
      {"store over 4096 bytes", imagetool::buildDmiStore(many), storeOffset, "it is larger than 4096 bytes"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    prepareStores({});
    pokeFlash(c.offset, c.store);
    auto result = run({u"new.bin", u"-ra"});
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows(std::string("Error: The SMBIOS store of the current BIOS cannot be kept: ") + c.reason))
        << screen();
    EXPECT_TRUE(qelsa().callsTo(0x15).empty());
    EXPECT_EQ(flash(), before_);
    TearDown();
  }
}

TEST_F(Smbios, ImageWithoutAStoreAtThatPlaceIsRefused) {
  prepareStores(imagetool::buildDmiStore(factoryRecords()), "", false);
  auto result = run({u"new.bin", u"-ra"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Error: The new BIOS image keeps no SMBIOS store at offset 0x30000.")) << screen();
  EXPECT_EQ(flash(), before_);
}

TEST_F(Smbios, RecordsTheWriteWouldLoseAreRefusedBeforeAnyWrite) {
  // The direct flash writes the checked file, not the buffer the records went into.
  prepareStores(imagetool::buildDmiStore(factoryRecords()));
  auto lost = run({u"new.bin", u"-r1", u"-df"});
  EXPECT_FALSE(lost.mainResult);
  EXPECT_TRUE(shows("Error: Direct flash writes the file as it is; the SMBIOS records cannot be kept.\n")) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x50).empty());
  EXPECT_EQ(flash(), before_);
  TearDown();

  // Records the new image already holds as they are lose nothing: the direct flash goes on.
  auto valid = factoryRecords();
  valid.erase(valid.begin() + 2); // the invalid board record would be dropped, moving the rest
  auto factory = imagetool::buildDmiStore(valid);
  auto same = baseImage();
  std::copy(factory.begin(), factory.end(), same.begin() + storeOffset);
  prepare("", "", same);
  pokeFlash(storeOffset, factory);
  auto kept = run({u"new.bin", u"-ra", u"-df"});
  EXPECT_TRUE(kept.mainResult) << screen();
  EXPECT_FALSE(qelsa().callsTo(0x50).empty());
}

TEST_F(Smbios, AFailedReadOfTheCurrentStoreSaysSo) {
  auto image = baseImage();
  auto generic = imagetool::buildDmiStore(genericRecords());
  std::copy(generic.begin(), generic.end(), image.begin() + storeOffset);
  prepare("[qelsa.fault]\nkind = fail\nfunction = 0x14\n", "", image);
  pokeFlash(storeOffset, imagetool::buildDmiStore(factoryRecords()));
  auto result = run({u"new.bin", u"-r1"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("                           Save SMBIOS Structures\n")) << screen();
  EXPECT_TRUE(shows("Error: The SMBIOS store of the current BIOS cannot be read (")) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x15).empty());
  EXPECT_EQ(flash(), before_);
}

} // namespace
} // namespace flash::test::extras
