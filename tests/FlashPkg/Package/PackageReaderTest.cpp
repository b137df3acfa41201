// The engine's package reader on packages from the host tool, and on packages
// damaged after building: every offset and size is outside input.
#include "PackageFixture.h"

namespace package::test {
namespace {

using vp::package::buildPackage;
using vp::package::NamedFile;
using vp::package::PackageContents;

// Resets the shared engine double before each test, so log and trace checks see only this test's
// output.
struct ReaderTest : ::testing::Test {
  void SetUp() override { options::test::engine().clear(); }
};

// The rom pack is expected to start right after the 512-byte application. Only five characters of
// Options are compared, so the test does not depend on how the field is terminated.
TEST_F(ReaderTest, RomPackGivesTheImageAndTheOptions) {
  PackageContents contents{.application = application(), .rom = bytes("ROMDATA-0123456789"), .options = "-bios"};
  std::vector<uint8_t> package = buildPackage(contents);
  UINTN offset = 0;
  const SGL_ROM_PACK_HEADER *header = SglFindRomPack(package.data(), package.size(), &offset);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(offset, application().size());
  EXPECT_EQ(std::string(header->Options, 5), "-bios");
  const UINT8 *data = nullptr;
  UINT32 size = 0;
  // The data pointer and size refer into the package buffer itself.
  ASSERT_TRUE(SglGetRomData(package.data(), package.size(), &data, &size));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), size), "ROMDATA-0123456789");
}

TEST_F(ReaderTest, WithoutRomPackItIsNoPackage) {
  UINTN offset = 0;
  std::vector<uint8_t> app = application();
  // A bare application carries no rom-pack tag, so the reader treats it as no package.
  EXPECT_EQ(SglFindRomPack(app.data(), app.size(), &offset), nullptr);
}

TEST_F(ReaderTest, ConfigurationIsRestoredByteForByte) {
  std::string text = "[MULTI_FD]\r\nFlag=1\r\n";
  // A byte above 0x7F at the end shows that scrambling round-trips high values.
  text.push_back(static_cast<char>(0xE1));
  PackageContents contents{.application = application(), .rom = bytes("R"), .ini = text};
  std::vector<uint8_t> package = buildPackage(contents);
  UINTN offset = 0;
  const UINT8 *data = nullptr;
  UINT32 length = 0;
  ASSERT_TRUE(SglFindIniPack(package.data(), package.size(), &offset, &data, &length));
  // The copy is needed because SglUnscrambleIni works in place and data points into the package.
  std::vector<uint8_t> copy(data, data + length);
  EXPECT_EQ(copy.back(), 0xC3); // as the package carries 0xE1
  SglUnscrambleIni(copy.data(), copy.size());
  EXPECT_EQ(std::string(copy.begin(), copy.end()), text);
}

// Matching ignores case and accepts either - or / as the lead. It takes whole words only, so "-al"
// and "-allx" are refused, as is a bare "-".
TEST_F(ReaderTest, RestrictedPackagePermitsOnlyItsSwitches) {
  PackageContents contents{
      .application = application(), .rom = bytes("R"), .permitted = "/all /bios", .restrictSwitches = true};
  std::vector<uint8_t> package = buildPackage(contents);
  UINTN offset = 0;
  const SGL_ROM_PACK_HEADER *header = SglFindRomPack(package.data(), package.size(), &offset);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->Restrict, 1);
  struct Case {
    const char16_t *argument;
    bool permitted;
  };
  for (const Case &c : {Case{u"-all", true}, Case{u"/bios", true}, Case{u"-BIOS", true}, Case{u"-fd", false},
                        Case{u"-al", false}, Case{u"-allx", false}, Case{u"-", false}}) {
    // The UTF-16 argument is narrowed unit by unit for the failure message, which is enough for
    // these ASCII cases.
    EXPECT_EQ(SglIsArgumentPermitted(header, c.argument) != FALSE, c.permitted)
        << std::string(c.argument, c.argument + std::char_traits<char16_t>::length(c.argument));
  }
}

// "ME.BIN" and "me.bin" fold to one name, and the lookups show the first stored one is returned.
// The search ignores the case of the wanted name.
TEST_F(ReaderTest, FirstResourceOfAFoldedNameWins) {
  PackageContents contents{.application = application(),
                           .rom = bytes("R"),
                           .resources = {NamedFile{"ME.BIN", bytes("first")}, NamedFile{"me.bin", bytes("second")},
                                         NamedFile{"Tool.efi", bytes("tool")}}};
  std::vector<uint8_t> package = buildPackage(contents);
  struct Case {
    const char *wanted;
    const char *data;
  };
  for (const Case &c : {Case{"me.bin", "first"}, Case{"ME.BIN", "first"}, Case{"tool.EFI", "tool"}}) {
    const UINT8 *data = nullptr;
    UINT32 size = 0;
    const CHAR8 *stored = nullptr;
    ASSERT_TRUE(SglFindResource(package.data(), package.size(), c.wanted, &data, &size, &stored)) << c.wanted;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), size), c.data) << c.wanted;
  }
  // The log is cleared so that only the failed lookup's lines are compared below.
  options::test::engine().clear();
  const UINT8 *data = nullptr;
  UINT32 size = 0;
  const CHAR8 *stored = nullptr;
  EXPECT_FALSE(SglFindResource(package.data(), package.size(), "absent.bin", &data, &size, &stored));
  // Each stored resource logs one line with its position counted from 1, its stored name and the
  // wanted name.
  EXPECT_EQ(options::test::engine().logText(4),
            "not matched. (1)(ME.BIN/absent.bin)\r\nnot matched. (2)(me.bin/absent.bin)\r\n"
            "not matched. (3)(Tool.efi/absent.bin)\r\n");
}

TEST_F(ReaderTest, NamesCompareOverTheStoredNamesLength) {
  // The stored name decides how much of the wanted one counts: "ME" serves "me.bin", "ME.BIN" does not serve "ME".
  PackageContents contents{
      .application = application(), .rom = bytes("R"), .resources = {NamedFile{"ME", bytes("short")}}};
  std::vector<uint8_t> package = buildPackage(contents);
  PackageContents longer{
      .application = application(), .rom = bytes("R"), .resources = {NamedFile{"ME.BIN", bytes("long")}}};
  std::vector<uint8_t> longPackage = buildPackage(longer);
  struct Case {
    const std::vector<uint8_t> *package;
    const char *wanted;
    bool found;
  };
  // "M" is shorter than the stored "ME" and is not found, while "me.bin" is found because only the
  // stored name's two characters are compared.
  for (const Case &c : {Case{&package, "me.bin", true}, Case{&package, "ME", true}, Case{&package, "M", false},
                        Case{&longPackage, "ME", false}, Case{&longPackage, "me.bin", true}}) {
    const UINT8 *data = nullptr;
    UINT32 size = 0;
    const CHAR8 *stored = nullptr;
    EXPECT_EQ(SglFindResource(c.package->data(), c.package->size(), c.wanted, &data, &size, &stored) != FALSE, c.found)
        << c.wanted;
  }
}

TEST_F(ReaderTest, ResourceWithAnotherCheckValueIsSkipped) {
  PackageContents contents{.application = application(),
                           .rom = bytes("R"),
                           .resources = {NamedFile{"a.bin", bytes("A")}, NamedFile{"a.bin", bytes("B")}}};
  std::vector<uint8_t> package = buildPackage(contents);
  // The ten-character tag is followed by the check value, whose two bytes are overwritten here in
  // the first resource.
  size_t first = find(package, "$EXT_RESRC");
  package[first + 10] = 0x12;
  package[first + 11] = 0x34;
  const UINT8 *data = nullptr;
  UINT32 size = 0;
  const CHAR8 *stored = nullptr;
  // The first resource fails its check and is skipped, so the second one with the same name is
  // returned. The log shows the value read low byte first: 0x12, 0x34 gives 0x3412.
  ASSERT_TRUE(SglFindResource(package.data(), package.size(), "a.bin", &data, &size, &stored));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), size), "B");
  EXPECT_EQ(options::test::engine().logText(4), "Verify code fail. (0x3412)\r\n");
}

// With extraction images and no rom, count and index lookups return the images in the order given
// to the tool.
TEST_F(ReaderTest, ExtractionImagesComeBackInOrder) {
  PackageContents contents{.application = application(),
                           .extract = {NamedFile{"bios.bin", bytes("image zero")},
                                       NamedFile{"ec.bin", bytes("image one")},
                                       NamedFile{"me.bin", bytes("image two")}}};
  std::vector<uint8_t> package = buildPackage(contents);
  UINT8 count = 0;
  ASSERT_EQ(SglGetExtractCount(package.data(), package.size(), &count), SglExtractOk);
  ASSERT_EQ(count, 3);
  for (UINT8 n = 0; n < count; n++) {
    CHAR8 name[SGL_FILE_NAME_CHARS];
    const UINT8 *data = nullptr;
    UINT32 size = 0;
    ASSERT_EQ(SglGetExtractImage(package.data(), package.size(), n, name, &data, &size), SglExtractOk);
    EXPECT_EQ(std::string(name), contents.extract[n].name);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), contents.extract[n].data);
  }
}

/// A package changed after building, and what the reader must say about it.
struct Damage {
  const char *label;
  void (*apply)(std::vector<uint8_t> &package);
  SGL_EXTRACT_RESULT count;
  UINT8 badImage; // image whose lookup fails (when count is fine)
  SGL_EXTRACT_RESULT image;
};

// The count sits 13 bytes after "$EXT_PACK". For image headers, offset 9 holds the image offset
// and 13 its size. Names with a separator, a ".." or a drive colon are refused. A missing rom tag
// fails the count even with the extraction tag intact.
TEST_F(ReaderTest, DamagedExtractionPackIsRefused) {
  const Damage cases[] = {
      {"count 0", [](std::vector<uint8_t> &p) { p[find(p, "$EXT_PACK") + 13] = 0; }, SglExtractBadCount, 0,
       SglExtractOk},
      {"count 255", [](std::vector<uint8_t> &p) { p[find(p, "$EXT_PACK") + 13] = 255; }, SglExtractBadCount, 0,
       SglExtractOk},
      {"no extraction tag", [](std::vector<uint8_t> &p) { p[find(p, "$EXT_PACK")] = 'x'; }, SglExtractNoPack, 0,
       SglExtractOk},
      {"no rom tag", [](std::vector<uint8_t> &p) { p[find(p, "$ROM_PACK")] = 'x'; }, SglExtractNoRomPack, 0,
       SglExtractOk},
      {"image 1 missing", [](std::vector<uint8_t> &p) { p[find(p, "$ROM_P01_")] = 'x'; }, SglExtractOk, 1,
       SglExtractNoImage},
      {"image 1 size past the end", [](std::vector<uint8_t> &p) { put32(p, find(p, "$ROM_P01_") + 13, 0xFFFFFFF0); },
       SglExtractOk, 1, SglExtractBadImage},
      {"image 1 offset past the end", [](std::vector<uint8_t> &p) { put32(p, find(p, "$ROM_P01_") + 9, 0x7FFFFFFF); },
       SglExtractOk, 1, SglExtractBadImage},
      {"first image size past the end", [](std::vector<uint8_t> &p) { put32(p, find(p, "$ROM_PACK") + 13, 0x10000); },
       SglExtractOk, 0, SglExtractBadImage},
      {"image 1 name with a separator", [](std::vector<uint8_t> &p) { p[find(p, "two.bin") + 3] = '\\'; }, SglExtractOk,
       1, SglExtractBadImage},
      {"first name climbing out", [](std::vector<uint8_t> &p) { std::memcpy(&p[find(p, "one.bin")], "../a", 4); },
       SglExtractOk, 0, SglExtractBadImage},
      {"first name with a drive", [](std::vector<uint8_t> &p) { p[find(p, "one.bin") + 1] = ':'; }, SglExtractOk, 0,
       SglExtractBadImage},
  };
  for (const Damage &damage : cases) {
    // The package is rebuilt on each pass, so each case sees one damage only.
    PackageContents contents{.application = application(),
                             .extract = {NamedFile{"one.bin", bytes("1111")}, NamedFile{"two.bin", bytes("2222")}}};
    std::vector<uint8_t> package = buildPackage(contents);
    damage.apply(package);
    UINT8 count = 0;
    EXPECT_EQ(SglGetExtractCount(package.data(), package.size(), &count), damage.count) << damage.label;
    // An image is looked up only when the count is expected to be fine; then badImage is the image
    // index to try.
    if (damage.count == SglExtractOk) {
      CHAR8 name[SGL_FILE_NAME_CHARS];
      const UINT8 *data = nullptr;
      UINT32 size = 0;
      EXPECT_EQ(SglGetExtractImage(package.data(), package.size(), damage.badImage, name, &data, &size), damage.image)
          << damage.label;
    }
  }
}

// Each case writes one oversized offset or size into a freshly built package.
TEST_F(ReaderTest, SizesPastTheFileAreRefused) {
  PackageContents contents{.application = application(),
                           .rom = bytes("ROM"),
                           .ini = std::string("[UI]\n"),
                           .resources = {NamedFile{"r.bin", bytes("res")}}};
  struct Case {
    const char *label;
    const char *tag;
    size_t field;
    uint32_t value;
  };
  for (const Case &c :
       {Case{"rom size", "$ROM_PACK", 13, 0x1000}, Case{"ini length", "$INI_PACK", 13, 0xFFFFFFFF},
        Case{"ini offset", "$INI_PACK", 9, 0x80000000}, Case{"resource size", "$EXT_RESRC", 12, 4096}}) {
    std::vector<uint8_t> package = buildPackage(contents);
    put32(package, find(package, c.tag) + c.field, c.value);
    const UINT8 *data = nullptr;
    UINT32 size = 0;
    UINTN offset = 0;
    const CHAR8 *stored = nullptr;
    // The && chain stops at the first lookup that refuses. The expectation holds as long as at
    // least one of the three readers rejects the damaged field.
    EXPECT_FALSE(SglGetRomData(package.data(), package.size(), &data, &size) &&
                 SglFindIniPack(package.data(), package.size(), &offset, &data, &size) &&
                 SglFindResource(package.data(), package.size(), "r.bin", &data, &size, &stored))
        << c.label;
  }
}

// A tag ending exactly at the end of the file leaves no room for the header behind it, so it is
// not found.
TEST_F(ReaderTest, TagCutAtTheEndOfTheFileIsNotFound) {
  std::vector<uint8_t> package = application();
  std::string tag = "$ROM_PACK";
  package.insert(package.end(), tag.begin(), tag.end());
  UINTN offset = 0;
  EXPECT_EQ(SglFindRomPack(package.data(), package.size(), &offset), nullptr);
}

TEST_F(ReaderTest, PlainFileNames) {
  struct Case {
    const char *name;
    bool plain;
  };
  // Dots are allowed anywhere except as "..", and empty names, either slash, a colon and control
  // characters like tab are refused.
  for (const Case &c :
       {Case{"bios.bin", true}, Case{"a.b.c", true}, Case{"", false}, Case{"..", false}, Case{"a..b", false},
        Case{"dir\\x", false}, Case{"dir/x", false}, Case{"fs0:x", false}, Case{"a\tb", false}})
    EXPECT_EQ(SglIsPlainFileName(c.name) != FALSE, c.plain) << c.name;
}

} // namespace
} // namespace package::test
