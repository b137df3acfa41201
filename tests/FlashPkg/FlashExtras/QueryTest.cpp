// The query, save and extra-data commands through the whole shell flow.
#include "ExtrasFixture.h"

namespace flash::test::extras {
namespace {

using Query = ExtrasTest;

// The firmware takes every extra-data announcement and piece.
const char *kExtraDataAccepted = "[qelsa.reply]\nfunction = 0x41\nstatus = 0\n\n"
                                 "[qelsa.reply]\nfunction = 0x42\nstatus = 0\n";

// No image name and no switch: the flow ends on the usage text, before any write call.
TEST_F(Query, NoArgumentsEndsWithTheUsageExample) {
  prepare();
  auto result = run({});
  ASSERT_TRUE(result.ended);
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("No image file name input\nFor example:\n")) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x15).empty());
}

struct MapQuery {
  const char16_t *sw;
  const char *shown;    // a line only this query prints
  const char *notShown; // the line of another query
  uint8_t function;     // the call that answers it
};

// Each query gets its own prepared fixture. kvoProcessor_ is cleared before prepare, and TearDown
// ends each pass, so the fixture's TearDown must bear the second call gtest makes after the loop.
TEST_F(Query, EachMapQueryPrintsItsMapAndWritesNothing) {
  // -pq wins over -pr: the first matching case is the only one answered.
  const MapQuery cases[] = {
      {u"-pq", "TYPE:  0  DESP:", "Whole Rom Map", 0x12},
      {u"-pr", "DESP:           BIOS Offset:", "Whole Rom Map", 0x17},
      {u"-rmp", "Whole Rom Map\n", "DESP:           BIOS", 0x1E},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.shown));
    kvoProcessor_ = false;
    prepare();
    // -pr is added only for -pq, so that case shows the second switch goes unanswered.
    std::vector<std::u16string> arguments = {c.sw};
    if (std::u16string(c.sw) == u"-pq")
      arguments.push_back(u"-pr");
    auto result = run(arguments);
    EXPECT_TRUE(result.mainResult) << screen();
    EXPECT_TRUE(shows(c.shown)) << screen();
    EXPECT_FALSE(shows(c.notShown)) << screen();
    EXPECT_FALSE(shows("DESP:           BIOS") && std::u16string(c.sw) == u"-pq") << "-pr answered after -pq";
    EXPECT_FALSE(qelsa().callsTo(c.function).empty());
    EXPECT_TRUE(qelsa().callsTo(0x15).empty());
    // The flash still equals before_, so a map query writes nothing.
    EXPECT_EQ(flash(), before_);
    TearDown();
  }
}

// One case has new.bin with no map, the other has no image at all.
TEST_F(Query, PlatformInfoQueryWithoutABvdtMapFails) {
  // With an image that carries no map, and with no image at all: the reason is on the screen either way.
  const std::vector<std::u16string> cases[] = {{u"new.bin", u"-pi"}, {u"-pi"}};
  for (const auto &arguments : cases) {
    // The argument count tells the two cases apart in the trace.
    SCOPED_TRACE(arguments.size());
    prepare();
    auto result = run(arguments);
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows("Error: Get BVDT ROM map failed")) << screen();
    EXPECT_TRUE(qelsa().callsTo(0x15).empty());
    TearDown();
  }
}

TEST_F(Query, MapQueryTheFirmwareDoesNotAnswerSaysSo) {
  // The fault makes 12h fail, the call that answers -pq in the table above.
  prepare("[qelsa.fault]\nkind = fail\nfunction = 0x12\n");
  auto result = run({u"-pq"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Error: The firmware did not answer the ROM map query.\n")) << screen();
  EXPECT_EQ(flash(), before_);
}

// The saved file must equal the flash byte for byte, and the flash must stay as it was.
TEST_F(Query, SavedRomEqualsTheFlashPart) {
  prepare();
  auto result = run({u"saved.bin", u"-o"});
  ASSERT_TRUE(result.mainResult) << screen();
  EXPECT_TRUE(shows("Read current ROM start!\n")) << screen();
  EXPECT_TRUE(shows("Read Progress: Completed  \n")) << screen();
  EXPECT_EQ(fileBytes("EFI/TOOLS/saved.bin"), flash());
  EXPECT_EQ(flash(), before_);
  EXPECT_TRUE(qelsa().callsTo(0x15).empty());
  // The firmware hears of the end of the command, with no reboot.
  ASSERT_EQ(qelsa().completions().size(), 1u);
  EXPECT_EQ(qelsa().completions()[0].action, 0);
}

// The old file is twice the ROM size. After -g the file equals the flash exactly, so it was
// replaced whole and not overwritten in place.
TEST_F(Query, SaveReplacesAnOlderFileWhole) {
  prepare();
  write("EFI/TOOLS/saved.bin", std::vector<uint8_t>(romSize * 2, 0x11));
  ASSERT_TRUE(run({u"saved.bin", u"-g"}).mainResult) << screen();
  EXPECT_EQ(fileBytes("EFI/TOOLS/saved.bin"), flash());
}

// The type-1 entry covers 0x20000-0x3FFFF. -bios saves exactly those 0x20000 bytes, equal to
// before_ at the same offset; the type-0 entry is passed over.
TEST_F(Query, BiosOnlySaveTakesTheDescriptorsBiosRegion) {
  kvoProcessor_ = false;
  prepare("[qelsa.descriptor]\ntype = 0\noffset = 0\nsize = 0x10000\n\n"
          "[qelsa.descriptor]\ntype = 1\noffset = 0x20000\nsize = 0x20000\n");
  ASSERT_TRUE(run({u"bios.bin", u"-o", u"-bios"}).mainResult) << screen();
  auto saved = fileBytes("EFI/TOOLS/bios.bin");
  ASSERT_EQ(saved.size(), 0x20000u);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), before_.begin() + 0x20000));
}

TEST_F(Query, SaveOnAReadOnlyVolumeFailsCleanly) {
  // The fourth argument makes the volume read-only. The failed write leaves no file and no flash
  // change.
  prepare("", "", baseImage(), true);
  auto result = run({u"saved.bin", u"-o"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Error: Write file ")) << screen();
  EXPECT_TRUE(shows(" - Write Protected")) << screen();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "EFI/TOOLS/saved.bin"));
  EXPECT_EQ(flash(), before_);
}

TEST_F(Query, SavePathOutsideTheVolumeIsRefused) {
  prepare();
  // The name climbs three directories with backslashes. The write is refused, and nothing appears
  // in the parent of dir_.
  auto result = run({u"..\\..\\..\\escape.bin", u"-o"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Error: Write file ")) << screen();
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "escape.bin"));
}

struct ExtraCase {
  uint32_t size;                // bytes of the file value
  std::vector<uint32_t> pieces; // EDI of each 42h call
};

// Pieces hold at most 0x10000 bytes. 0x20000 gives two full pieces, 0x10001 gives a full one and a
// 1-byte rest, and 0x100 gives one piece. A single 41h announcement comes first.
TEST_F(Query, ExtraDataFileGoesInPiecesOf64K) {
  const ExtraCase cases[] = {
      {0x20000, {0x10000, 0x10000}},
      {0x10001, {0x10000, 0x1}},
      {0x100, {0x100}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    prepare(kExtraDataAccepted);
    std::vector<uint8_t> value(c.size);
    for (size_t i = 0; i < value.size(); ++i)
      value[i] = static_cast<uint8_t>(i * 7);
    write("EFI/TOOLS/data.bin", value);
    auto result = run({u"-edt5f:data.bin"});
    EXPECT_TRUE(result.mainResult) << screen();
    auto announce = qelsa().callsTo(0x41);
    ASSERT_EQ(announce.size(), 1u);
    auto pieces = qelsa().callsTo(0x42);
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      // in[2] carries ECX and in[5] the piece length.
      uint32_t ecx = pieces[i].in[2];
      // Bits 8-15 count the pieces from 0. The low byte is 0xEF on every piece but the last, which
      // has 0. For 0x10001, piece 0 gives 0x00EF and piece 1 gives 0x0100.
      EXPECT_EQ((ecx >> 8) & 0xFF, i) << "offset byte";
      EXPECT_EQ(ecx & 0xFF, i + 1 == pieces.size() ? 0x00u : 0xEFu) << "data type";
      EXPECT_EQ(pieces[i].in[5], c.pieces[i]);
    }
    EXPECT_TRUE(qelsa().callsTo(0x15).empty());
    TearDown();
  }
}

TEST_F(Query, ExtraDataValuesOfEachKind) {
  prepare(kExtraDataAccepted);
  // One piece per item, each with its own 41h. "AB" as UTF-16 with its terminator is 3 * 2 = 6
  // bytes, the w value is 2 bytes and the dw value 4.
  auto result = run({u"-edt4s:AB", u"-edtAw:0x1234", u"-edtCdw:70000"});
  EXPECT_TRUE(result.mainResult) << screen();
  auto pieces = qelsa().callsTo(0x42);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].in[5], 6u) << "UTF-16 text with its terminator";
  EXPECT_EQ(pieces[1].in[5], 2u);
  EXPECT_EQ(pieces[2].in[5], 4u);
  auto announce = qelsa().callsTo(0x41);
  ASSERT_EQ(announce.size(), 3u);
}

TEST_F(Query, ExtraDataFileMissingOrTooLargeIsRefusedBeforeTheFirmware) {
  // Size 0 writes no file, and 0x1000001 is one byte over 16 MiB. Both fail when the file is read,
  // before any 41h or 42h.
  for (uint32_t size : {0u, 0x1000001u}) {
    SCOPED_TRACE(size);
    prepare(kExtraDataAccepted);
    if (size != 0)
      write("EFI/TOOLS/data.bin", std::vector<uint8_t>(size, 0x5A));
    auto result = run({u"-edt5f:data.bin"});
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows("Read file failed. (edt command)\n")) << screen();
    EXPECT_TRUE(qelsa().callsTo(0x41).empty());
    EXPECT_TRUE(qelsa().callsTo(0x42).empty());
    TearDown();
  }
}

TEST_F(Query, ExtraDataRefusedByTheFirmwareStopsTheItems) {
  // 41h succeeds and 42h answers status 1, so the first item fails on its first piece.
  prepare("[qelsa.reply]\nfunction = 0x41\nstatus = 0\n\n[qelsa.reply]\nfunction = 0x42\nstatus = 1\n");
  auto result = run({u"-edt4s:AB", u"-edt5s:CD"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Error: QELSA 42h failed.")) << screen();
  EXPECT_EQ(qelsa().callsTo(0x41).size(), 1u) << "the second item is not announced";
}

} // namespace
} // namespace flash::test::extras
