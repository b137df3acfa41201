// PFAT images through the shell update on a board whose firmware executes
// PFAT packages: each chunk goes as one package (script, data, certificate)
// with 41h/42h, the executor writes it into its flash part, and the engine
// turns the executor's result into its messages.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include "UpdatesFixture.h"

namespace flash::test {
namespace {

// Appended to the small board's profile. It turns on the model's PFAT executor, which is why the
// tests below expect packages through 41h/42h and no 15h block writes.
const std::string kPfatBoard = "[qelsa.pfat]\nenable = yes\n";
// 16 KiB per chunk, so every chunk spans four of the fixture's 4 KiB blocks. The same value goes
// to buildPfat, so the image and the tests agree on the split.
constexpr uint32_t kChunk = 0x4000;
// 0x40000 / 0x4000 = 16 chunks.
constexpr uint32_t kChunks = kRomSize / kChunk;
// Chunk 8 holds the variable store and chunk 15 the boot block: both are kept.
constexpr uint32_t kVariableChunk = (kVariableStart - kRomBase) / kChunk;
// (0xFFFFC000 - 0xFFFC0000) / 0x4000 = 15, and for the variable store (0xFFFE0000 - 0xFFFC0000) /
// 0x4000 = 8. The 8 KiB store fills only the first half of chunk 8, yet the whole chunk is kept.
constexpr uint32_t kBootChunk = (kBootBlockStart - kRomBase) / kChunk;

// Writes in host byte order with no bounds check, so at + 4 must not pass image.size().
void put32(std::vector<uint8_t> &image, size_t at, uint32_t value) {
  std::memcpy(image.data() + at, &value, sizeof value);
}

// Gives image.size() when the text is absent, so callers that add offsets to the result depend on
// the marker being in the image.
size_t find(const std::vector<uint8_t> &image, const std::string &text) {
  auto it = std::search(image.begin(), image.end(), text.begin(), text.end());
  return static_cast<size_t>(it - image.begin());
}

// Compares the chunk's 16 KiB in flash with the same offsets in expected. Both vectors must hold
// at least (chunk + 1) * kChunk bytes.
bool chunkHolds(const std::vector<uint8_t> &flash, const std::vector<uint8_t> &expected, uint32_t chunk) {
  return std::equal(flash.begin() + chunk * kChunk, flash.begin() + (chunk + 1) * kChunk,
                    expected.begin() + chunk * kChunk);
}

using PfatFlash = UpdatesTest;

TEST_F(PfatFlash, ImageGoesChunkByChunkAndTheFlashTakesEveryChunkOutsideProtection) {
  auto bios = newBios();
  prepare(kPfatBoard, imagetool::buildPfat(bios, kChunk));
  auto result = run();
  ASSERT_TRUE(result.ended);
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x15).empty()) << "no block goes the normal way";
  std::vector<uint8_t> sent;
  // Packages are listed in the order the executor got them, and that order is what the comparison
  // of sent against expected checks.
  for (const auto &package : qelsa().pfatPackages()) {
    sent.push_back(package.index);
    EXPECT_EQ(package.result, 0u) << int(package.index);
    EXPECT_EQ(package.type, 0xEF) << "the last chunk, which carries the final action, is the kept boot block";
    // Each package lands at its own chunk's address, e.g. index 3 at 0xFFFC0000 + 3 * 0x4000 =
    // 0xFFFCC000.
    EXPECT_EQ(package.address, kRomBase + package.index * kChunk);
  }
  // Indexes 0 to 15 without 8 and 15, ascending: 14 packages in chunk order.
  std::vector<uint8_t> expected;
  for (uint32_t chunk = 0; chunk < kChunks; ++chunk)
    if (chunk != kVariableChunk && chunk != kBootChunk)
      expected.push_back(static_cast<uint8_t>(chunk));
  EXPECT_EQ(sent, expected);
  auto now = flash();
  for (uint32_t chunk = 0; chunk < kChunks; ++chunk) {
    bool kept = chunk == kVariableChunk || chunk == kBootChunk;
    // Kept chunks must still match before_, the flash as prepare found it. All other chunks must
    // match the new image byte for byte.
    EXPECT_TRUE(chunkHolds(now, kept ? before_ : bios, chunk)) << chunk;
  }
  EXPECT_TRUE(shows("PFAT updating    100 % ")) << screen();
  // One completion for the whole run, not one per package.
  ASSERT_EQ(qelsa().completions().size(), 1u);
}

TEST_F(PfatFlash, UpdateDisplayHookSeesEachNewFifthPercentOnce) {
  prepare(kPfatBoard + "[engine]\nupdate_display = yes\nupdate_display.hosted = no\n",
          imagetool::buildPfat(newBios(), kChunk));
  auto result = run();
  EXPECT_TRUE(result.mainResult) << screen();
  // 16 chunks: 6, 12, 18, 25, 31, ... percent; the highest multiple of five newly passed goes to the hook once.
  const std::vector<uint8_t> expected = {5, 10, 15, 25, 30, 35, 40, 50, 55, 60, 65, 75, 80, 85, 90, 100};
  std::vector<uint8_t> hook = engineSupport().progress();
  std::vector<uint8_t> fifths;
  // Only nonzero multiples of five are compared, so other values the hook may receive do not
  // disturb the check.
  std::copy_if(hook.begin(), hook.end(), std::back_inserter(fifths), [](uint8_t v) { return v != 0 && v % 5 == 0; });
  // Going from 18 to 25 percent crosses both 20 and 25, yet only 25 is expected. The same happens
  // at 43 to 50, 68 to 75 and 93 to 100, which is why 20, 45, 70 and 95 are missing.
  EXPECT_EQ(fifths, expected);
}

TEST_F(PfatFlash, RefusedPackageStopsTheRunAndEarlierChunksStay) {
  auto bios = newBios();
  auto image = imagetool::buildPfat(bios, kChunk);
  // Certificate 3 no longer matches its chunk's data.
  size_t certificates = find(image, "$PFATCER");
  // Taking the certificate block to start 16 bytes past its marker with 32-byte entries, this
  // changes the byte 8 bytes into entry 3. XOR with 0x5A always alters it.
  image[certificates + 16 + 3 * 32 + 8] ^= 0x5A;
  prepare(kPfatBoard, image);
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Error : PFAT update failed.\nError code : 0x8000000000000003\n")) << screen();
  // Chunks 0, 1 and 2 are accepted and chunk 3 is refused: four packages, and none after the
  // refusal.
  ASSERT_EQ(qelsa().pfatPackages().size(), 4u) << "the run stops at the refused chunk";
  auto now = flash();
  for (uint32_t chunk = 0; chunk < kChunks; ++chunk)
    EXPECT_TRUE(chunkHolds(now, chunk < 3 ? bios : before_, chunk)) << chunk;
  // The completion is recorded once even when the run fails.
  EXPECT_EQ(qelsa().completions().size(), 1u);
}

TEST_F(PfatFlash, BrokenLayoutsAreRefusedBeforeAnyPackage) {
  auto bios = newBios();
  auto good = imagetool::buildPfat(bios, kChunk);
  // As the cases below edit it: +8 holds the version, +12 the chunk count and +20 the length of
  // the header plus its chunk table.
  size_t header = find(good, "$PFATHDR");
  size_t certificates = find(good, "$PFATCER");
  struct Case {
    const char *label;
    std::function<void(std::vector<uint8_t> &)> edit;
    const char *message;
  };
  const Case cases[] = {
      {"chunk count 0", [&](auto &image) { put32(image, header + 12, 0); },
       "Error: the PFAT chunk count is 0 or too large.\n"},
      {"chunk table past the image",
       [&](auto &image) {
         // The version is set to 2 first so that the length at +20 is the one checked. 0x7FFFFFF0
         // reaches far past any image here.
         put32(image, header + 8, 2);
         put32(image, header + 20, 0x7FFFFFF0);
       },
       "Error: the PFAT header or its chunk table runs past the image.\n"},
      {"certificates past the image", [&](auto &image) { put32(image, certificates + 16, 0x01000000); },
       "Error: the PFAT certificate block is cut short.\n"},
      {"certificate block cut short", [&](auto &image) { image.resize(certificates + 20); },
       "Error: the PFAT certificate block is cut short.\n"},
      // The tool's own words for a version it does not know, on a line of their own.
      {"unknown version", [&](auto &image) { put32(image, header + 8, 7); }, "Unknown Pfat header version 0x7\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // Every case edits its own copy of the good image, so edits never add up across cases.
    auto image = good;
    c.edit(image);
    prepare(kPfatBoard, image);
    auto result = run();
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows(std::string(c.message) + "Error : PFAT image NOT valid.\n")) << screen();
    EXPECT_TRUE(qelsa().callsTo(0x42).empty());
    EXPECT_EQ(flash(), before_);
    // Each case is torn down before the next prepare boots the board again. gtest still runs
    // TearDown once more after the body.
    TearDown();
  }
}

/// The image with its version-1 header turned into a version-3 one that places chunk i at offsets[i].
std::vector<uint8_t> withPlacedChunks(const std::vector<uint8_t> &image, const std::vector<uint32_t> &offsets) {
  size_t header = find(image, "$PFATHDR");
  uint32_t count = static_cast<uint32_t>(offsets.size());
  // Everything before the header stays at its offset. The fixed 24-byte header is copied and then
  // patched.
  std::vector<uint8_t> placed(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(header) + 24);
  put32(placed, header + 8, 3);
  // Header plus table length, e.g. 24 + 8 * 16 = 152 bytes for 16 chunks.
  put32(placed, header + 20, 24 + 8 * count);
  // Each entry is the offset, then the size, and every placed chunk claims a full kChunk. The copy
  // below resumes at header + 32 and drops the 8 bytes after the fixed header, so with 16 entries
  // the rest moves 128 - 8 = 120 bytes later.
  for (uint32_t offset : offsets) {
    placed.resize(placed.size() + 8);
    put32(placed, placed.size() - 8, offset);
    put32(placed, placed.size() - 4, kChunk);
  }
  // The scripts and the certificate block follow as they were.
  placed.insert(placed.end(), image.begin() + static_cast<std::ptrdiff_t>(header) + 32, image.end());
  return placed;
}

TEST_F(PfatFlash, PlacedChunksOutsideTheRegionOrOverlappingAreRefusedBeforeAnyPackage) {
  auto bios = newBios();
  auto image = imagetool::buildPfat(bios, kChunk);
  // Offsets relative to the region start: 0, 0x4000, ..., 0x3C000.
  std::vector<uint32_t> inOrder;
  for (uint32_t chunk = 0; chunk < kChunks; ++chunk)
    inOrder.push_back(chunk * kChunk);
  struct Case {
    const char *label;
    std::function<void(std::vector<uint32_t> &)> edit;
    const char *message; // none: accepted
  };
  // Traced: o[5] = 0x40000 starts right at the region's end. o[15] = 0x3E000 ends at 0x42000. o[9]
  // = 0x8000 + 0x2000 = 0xA000 covers the second half of chunk 2 and the first half of chunk 3.
  const Case cases[] = {
      {"in order", [](auto &) {}, nullptr},
      {"listed out of order", [](auto &o) { std::swap(o[0], o[1]); }, nullptr},
      {"a later chunk past the region's end", [](auto &o) { o[5] = kRomSize; },
       "Error: a PFAT chunk lies outside the region.\n"},
      {"a chunk reaching over the end", [](auto &o) { o[kChunks - 1] = kRomSize - kChunk / 2; },
       "Error: a PFAT chunk lies outside the region.\n"},
      {"two chunks far apart in the table on the same bytes", [](auto &o) { o[9] = o[2] + kChunk / 2; },
       "Error: two PFAT chunks overlap.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    auto offsets = inOrder;
    c.edit(offsets);
    prepare(kPfatBoard, withPlacedChunks(image, offsets));
    auto result = run();
    if (c.message == nullptr) {
      EXPECT_TRUE(result.mainResult) << screen();
      // Accepted tables still give 14 packages, also when chunks 0 and 1 are listed swapped.
      EXPECT_EQ(qelsa().pfatPackages().size(), kChunks - 2);
      TearDown();
      continue;
    }
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows(std::string(c.message) + "Error : PFAT image NOT valid.\n")) << screen();
    EXPECT_TRUE(qelsa().callsTo(0x42).empty()) << "nothing handed over";
    // A refused layout leaves the part exactly as prepare found it.
    EXPECT_EQ(flash(), before_);
    TearDown();
  }
}

TEST_F(PfatFlash, ChunksSummingBelowTheBiosDataAreRefused) {
  // Version 2: a table of 16 sizes in a header of 24 + 64 bytes, no scripts; the last chunk is half a chunk.
  auto image = imagetool::buildPfat(newBios(), kChunk);
  size_t header = find(image, "$PFATHDR");
  put32(image, header + 8, 2);
  put32(image, header + 16, 0);
  // 24 + 4 * 16 = 88 bytes, one 32-bit size per chunk.
  put32(image, header + 20, 24 + 4 * kChunks);
  for (uint32_t chunk = 0; chunk < kChunks; ++chunk)
    put32(image, header + 24 + 4 * chunk, chunk + 1 == kChunks ? kChunk / 2 : kChunk);
  prepare(kPfatBoard, image);
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  char expected[120];
  // The BIOS data ends 8 bytes in front of the header.
  std::snprintf(expected, sizeof expected, "Error: Image Size (0x%X) > Pfat Data Size (0x%X)\n",
                static_cast<unsigned>(header - 8), kRomSize - kChunk / 2);
  EXPECT_TRUE(shows(expected)) << screen();
  // Unlike the layout refusals above, this check ends with an interface error, not "PFAT image NOT
  // valid".
  EXPECT_TRUE(shows("Error : PFAT interface error.\n")) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x42).empty());
  EXPECT_EQ(flash(), before_);
}

} // namespace
} // namespace flash::test
