// The flash summary from hand-made runs: a part of four 256-byte blocks at
// the top of 4 GiB, the calls the firmware answered, and its contents before
// and after.
#include <gtest/gtest.h>

#include <sstream>

#include "Tools/VpCli/FlashSummary.h"

namespace {

using vp::cli::FlashRun;
using vp::cli::FlashSummary;
using vp::qelsa::CallRecord;
using vp::qelsa::RegionConfig;

// The four 256-byte blocks from here end exactly at 4 GiB: 0xFFFFFC00 + 4 × 0x100 = 0x100000000,
// so block i starts at base + i × block.
constexpr uint32_t base = 0xFFFFFC00;
constexpr uint32_t block = 0x100;

// Builds a call record with the function number, the size in in[2], the address in in[5], the
// returned status in out[0] and ecxOut in out[2].
CallRecord call(uint8_t function, uint32_t address, uint32_t size, uint8_t status, uint32_t ecxOut = 0) {
  CallRecord record;
  record.function = function;
  record.in[2] = size;
  record.in[5] = address;
  record.out[0] = status;
  record.out[2] = ecxOut;
  return record;
}

// A function 14h call with status 0 over one whole block, e.g. index 2 covers 0x100 bytes from
// 0xFFFFFE00.
CallRecord readBlock(uint32_t index) {
  return call(0x14, base + index * block, block, 0x00);
}

// The four block verdicts always add up to the part's four blocks: written + unchanged +
// protectedKept + notReached is 1 + 2 + 1 + 0 in the first case below and 0 + 0 + 0 + 4 in the
// last.
struct Case {
  const char *name;
  std::vector<CallRecord> calls;
  std::vector<RegionConfig> regions;
  std::vector<uint32_t> changedOffsets; // bytes whose contents differ after the run
  uint64_t written, unchanged, protectedKept, notReached, changedBlocks;
  std::vector<uint64_t> regionChanges;
};

// Before is 0x5A throughout and after differs only at changedOffsets, where it is 0x00, so
// changedBlocks and regionChanges follow from those offsets whatever the calls were.
FlashSummary run(const Case &c) {
  std::vector<uint8_t> before(4 * block, 0x5A), after = before;
  for (uint32_t offset : c.changedOffsets)
    after[offset] = 0x00;
  std::vector<vp::qelsa::BlockRun> blocks{{block, 4}};
  FlashRun run;
  run.romBase = base;
  run.before = before;
  run.after = after;
  run.blocks = blocks;
  run.regions = c.regions;
  run.calls = c.calls;
  return vp::cli::summarize(run);
}

TEST(FlashSummary, ClassifiesBlocksAndChecksRegions) {
  // The last field marks a private region, printed as "private"; bootBlock covers block 3 and
  // privateArea covers block 2.
  const RegionConfig bootBlock{0x00, base + 3 * block, block, false};
  const RegionConfig privateArea{0xFE, base + 2 * block, block, true};
  // In the sixth case the second region runs from base - 0x80 to base + 0xFF and so covers all of
  // block 0. No call reaches that block, yet it counts as protected and kept. Its changed bytes at
  // 0x7F and 0x80 still make one changed block and 2 changed region bytes. The first region lies
  // wholly below the part and reports 0.
  const Case cases[] = {
      {"compare and write one block, one protected",
       {readBlock(0), readBlock(1), call(0x15, base + block, block, 0x00), readBlock(1), readBlock(2)},
       {bootBlock},
       {block + 5},
       1,
       2,
       1,
       0,
       1,
       {0}},
      {"firmware answers unchanged; a failed write and a repeat request land nowhere",
       {call(0x15, base, block, 0x29), call(0x15, base + block, block, 0x01),
        call(0x51, base + 2 * block, block, 0x00, 1)},
       {},
       {},
       0,
       1,
       0,
       3,
       0,
       {}},
      {"a direct write lands; a failed read looks at nothing",
       {call(0x51, base, block, 0x00, 0), call(0x14, base + block, block, 0x2A)},
       {},
       {0, 1},
       1,
       0,
       0,
       3,
       1,
       {}},
      {"a written protected block counts as written and the region as changed",
       {call(0x15, base + 3 * block, block, 0x00)},
       {bootBlock, privateArea},
       {3 * block, 3 * block + 1, 3 * block + 0xFF},
       1,
       0,
       1,
       2,
       1,
       {3, 0}},
      {"a block only partly protected is no protected block",
       {readBlock(1)},
       {{0x02, base + block + 0x80, 0x40, false}},
       {},
       0,
       1,
       0,
       3,
       0,
       {0}},
      {"a region outside the part and one that reaches past its start",
       {},
       {{0x01, 0xFF000000, 0x10000, false}, {0x02, base - 0x80, 0x180, false}},
       {0x7F, 0x80},
       0,
       0,
       1,
       3,
       1,
       {0, 2}},
      {"calls outside the part are ignored",
       {call(0x15, 0xFF000000, block, 0x00), call(0x14, base - block, block, 0x00)},
       {},
       {},
       0,
       0,
       0,
       4,
       0,
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto summary = run(c);
    // Every case goes through run with the same layout of four blocks, so the block count is 4
    // each time.
    EXPECT_EQ(summary.blocks, 4u);
    EXPECT_EQ(summary.written, c.written);
    EXPECT_EQ(summary.unchanged, c.unchanged);
    EXPECT_EQ(summary.protectedKept, c.protectedKept);
    EXPECT_EQ(summary.notReached, c.notReached);
    EXPECT_EQ(summary.changedBlocks, c.changedBlocks);
    std::vector<uint64_t> changes;
    for (const auto &check : summary.regions)
      changes.push_back(check.changedBytes);
    EXPECT_EQ(changes, c.regionChanges);
  }
}

// A region wholly outside the part still gets an entry, marked not inside.
TEST(FlashSummary, RegionOutsideThePartIsReportedSoAndNotCompared) {
  Case c{"", {}, {{0x01, 0xFF000000, 0x10000, false}}, {}, 0, 0, 0, 4, 0, {0}};
  auto summary = run(c);
  ASSERT_EQ(summary.regions.size(), 1u);
  EXPECT_FALSE(summary.regions[0].inside);
}

// The counters and the SMI count are each after minus before. For example, busyNs is 36,006,000 −
// 6,000 = 36,000,000 and bytesErased is 65,836 − 300 = 65,536. The braces give bytesRead,
// bytesWritten, bytesErased, blockErases, writes and busyNs in that order.
TEST(FlashSummary, CountersAndSmisAreTheRunsOwn) {
  std::vector<uint8_t> bytes(block, 0xFF);
  std::vector<vp::qelsa::BlockRun> blocks{{block, 1}};
  FlashRun run;
  run.romBase = base;
  run.before = bytes;
  run.after = bytes;
  run.blocks = blocks;
  run.countersBefore = {100, 200, 300, 4, 5, 6'000};
  run.countersAfter = {1'100, 1'200, 65'836, 5, 7, 36'006'000};
  run.smisBefore = 40;
  run.smisAfter = 47;
  auto summary = vp::cli::summarize(run);
  EXPECT_EQ(summary.smis, 7u);
  EXPECT_EQ(summary.counters.bytesRead, 1'000u);
  EXPECT_EQ(summary.counters.bytesWritten, 1'000u);
  EXPECT_EQ(summary.counters.bytesErased, 65'536u);
  EXPECT_EQ(summary.counters.blockErases, 1u);
  EXPECT_EQ(summary.counters.writes, 2u);
  EXPECT_EQ(summary.counters.busyNs, 36'000'000u);
}

// With no completion record the completion line reads "not called".
TEST(FlashSummary, RunWithoutCompletionSaysSo) {
  Case c{"", {}, {}, {}, 0, 0, 0, 4, 0, {}};
  std::ostringstream out;
  vp::cli::printSummary(out, run(c));
  EXPECT_NE(out.str().find("  completion (16h)           not called\n"), std::string::npos) << out.str();
}

TEST(FlashSummary, DurationsReadForPeople) {
  const std::pair<uint64_t, const char *> cases[] = {
      {0, "0 ns"},
      {999, "999 ns"},
      {1'000, "1.000 us"},
      {87'000'000, "87.000 ms"},
      {999'999'999, "999.999 ms"},
      {12'345'678'901, "12.345 s"},
  };
  for (const auto &[ns, text] : cases)
    EXPECT_EQ(vp::cli::formatDuration(ns), text) << ns;
}

TEST(FlashSummary, PrintsEveryRegionWithItsVerdict) {
  Case c{"",
         {call(0x15, base + 3 * block, block, 0x00)},
         {{0x00, base + 3 * block, block, false}, {0xFE, base + 2 * block, block, true}},
         {3 * block, 3 * block + 1, 3 * block + 2},
         0,
         0,
         0,
         0,
         0,
         {}};
  auto summary = run(c);
  // Only the printed text is checked here, so the counts in c are never compared; busyNs is set
  // after summarizing so that the time line reads 1.500 s.
  summary.counters.busyNs = 1'500'000'000;
  // Each completion record prints a line of its own, in the order given.
  summary.completions = {{0, 2, 1}, {1, 1, 0}};
  std::ostringstream out;
  vp::cli::printSummary(out, summary);
  std::string text = out.str();
  EXPECT_EQ(text.rfind("== flash summary ==\n", 0), 0u) << text;
  EXPECT_NE(text.find("  written                    1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  kept, protected            1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  modelled flash time        1.500 s\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  completion (16h)           reboot\n"
                      "  completion (16h)           shutdown, clear-CMOS request\n"),
            std::string::npos)
      << text;
  // Region ranges print with an inclusive end, 0xFFFFFF00..0xFFFFFFFF for block 3, and the
  // headline counts the regions whose bytes did not change.
  EXPECT_NE(text.find("protected regions: 1 of 2 kept their bytes\n"
                      "  0xFFFFFF00..0xFFFFFFFF type 00h protected CHANGED (3 bytes)\n"
                      "  0xFFFFFE00..0xFFFFFEFF type FEh private   kept\n"),
            std::string::npos)
      << text;
}

} // namespace

// The part against the image: bytes inside a protected or private region do not count; a part of
// another size is not compared.
TEST(FlashSummary, ImageCheckCountsOnlyBytesOutsideTheRegions) {
  // The regions cover block 0 (private) and block 3, so only blocks 1 and 2 count against the
  // image.
  std::vector<uint8_t> image(4 * block, 0x11), part = image;
  const std::vector<RegionConfig> regions{{0x00, base + 3 * block, block, false}, {0xFE, base, block, true}};
  part[0] = part[3 * block + 7] = 0x00;           // inside the regions
  part[block + 1] = part[2 * block + 255] = 0x00; // outside
  // The two changes outside the regions, at block + 1 and 2 × block + 255, give differingBytes 2;
  // the two changes inside the regions are ignored.
  auto check = vp::cli::compareWithImage("new.bin", image, part, base, regions);
  EXPECT_TRUE(check.compared());
  EXPECT_EQ(check.differingBytes, 2u);
  EXPECT_FALSE(check.equal());
  part[block + 1] = part[2 * block + 255] = 0x11;
  EXPECT_TRUE(vp::cli::compareWithImage("new.bin", image, part, base, regions).equal());
  // With the image cut to one block against a part of four, the check does not compare at all and
  // is not equal either.
  image.resize(block);
  auto other = vp::cli::compareWithImage("new.bin", image, part, base, regions);
  EXPECT_FALSE(other.compared());
  EXPECT_FALSE(other.equal());

  // An otherwise default summary carries the first check, with its 2 differing bytes, into both
  // the text output and the JSON output.
  FlashSummary summary;
  summary.image = check;
  std::ostringstream text, json;
  vp::cli::printSummary(text, summary);
  EXPECT_NE(text.str().find("part against new.bin: 2 bytes differ outside the protected regions\n"), std::string::npos)
      << text.str();
  vp::cli::printSummaryJson(json, summary);
  EXPECT_NE(json.str().find("\"image\": {\"name\": \"new.bin\", \"imageBytes\": 1024, \"partBytes\": 1024, "
                            "\"compared\": true, \"differingBytes\": 2, \"equal\": false}"),
            std::string::npos)
      << json.str();
}

TEST(FlashSummary, JsonStringsAreEscaped) {
  EXPECT_EQ(vp::cli::jsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
}
