// The EC update through the shell flow: the EC part query (21h), the EC
// writes (20h) with their block and action bytes under both interface
// versions, the EC part's bytes, refusals before any write, a write failing
// midway and a power loss between blocks, and the EC step after a BIOS flash.
#include <algorithm>
#include <ostream>

#include "SecureEcFixture.h"
#include "Tools/ImageTool/ImageTool.h"

namespace flash::test {
namespace {

constexpr uint32_t KiB = 1024;
// A 128 KiB EC part. It holds two 64 KiB blocks, so a 100 KiB image leaves 28 KiB of block 1 after
// it.
const std::string kEcPart = "[qelsa.ec]\nsize = 128K\n";
// Replaces the profile's "version = 0x1808" line and selects the old EC interface, which ends with
// an extra call on block 0xEF.
const std::string kOldInterface = "version = 0x1807";

// One 20h call as the firmware recorded it: its block index, action byte and byte count.
struct EcCall {
  uint8_t block;
  uint8_t action;
  uint32_t length;
  bool operator==(const EcCall &) const = default;
};

std::ostream &operator<<(std::ostream &out, const EcCall &c) {
  return out << "(" << std::hex << int(c.block) << ", " << int(c.action) << ", " << std::dec << c.length << ")";
}

class EcUpdate : public FlashRunTest {
protected:
  // Every EC test must build its board through here, so that edits_ matches the interface the case
  // asks for.
  void prepareEc(const std::string &ini, const std::vector<uint8_t> &image, bool oldInterface = false,
                 const std::string &part = kEcPart) {
    // edits_ outlives a loop iteration, so it is cleared first; otherwise an old-interface case
    // would leak into the next one.
    edits_.clear();
    if (oldInterface)
      edits_ = {{"version = 0x1808", kOldInterface}};
    // prepare asserts that each edit's text is present in the profile, so the interface switch
    // fails loudly if the line is missing.
    prepare(part, ini, image);
  }
  std::vector<EcCall> ecCalls() {
    std::vector<EcCall> out;
    for (const auto &call : qelsa().callsTo(0x20))
      out.push_back({static_cast<uint8_t>(call.in[2]), static_cast<uint8_t>(call.in[2] >> 8), call.in[5]});
    return out;
  }
  /// The EC part holds the image at its start and `rest` after it.
  void expectEcHolds(const std::vector<uint8_t> &image, std::vector<uint8_t> rest) {
    auto now = ec();
    // Checked first so that the std::equal calls below never read past the end of the part.
    ASSERT_GE(now.size(), image.size() + rest.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), now.begin())) << "EC image bytes";
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), now.begin() + static_cast<std::ptrdiff_t>(image.size())))
        << "bytes after the EC image";
  }
  /// Nothing reached the EC and the run failed.
  void expectRefusedBeforeAnyWrite() {
    // before_ and ecBefore_ are the snapshots taken by prepare, so a refused run must leave both
    // byte-for-byte unchanged.
    EXPECT_TRUE(ecCalls().empty());
    EXPECT_EQ(ec(), ecBefore_);
    EXPECT_EQ(flash(), before_);
    EXPECT_FALSE(shows("Update Progress: Completed")) << screen();
  }
};

// The 100 KiB image with 64 KiB blocks: the calls of both interfaces and the completion action.
TEST_F(EcUpdate, BlockWiseUpdateUnderBothInterfaces) {
  // 100 KiB splits into 64 KiB blocks as 64 + 36. The old interface sends 36 KiB for the last
  // block, while the block interface sends a full 64 KiB.
  const auto image = pattern(100 * KiB, 1);
  struct Case {
    bool oldInterface;
    std::string ini;
    std::vector<EcCall> calls;
    std::vector<uint8_t> tail; // the EC part's bytes after the image, up to the end of block 1
    uint8_t action;
  };
  // 28 KiB is the 128 KiB end of block 1 minus the 100 KiB image. The old interface leaves it
  // erased (0xFF); the block interface fills it with zeros.
  const std::vector<uint8_t> erased(28 * KiB, 0xFF), zeros(28 * KiB, 0);
  // Expected results by case. Under the old interface every call carries the same action, 5 or 1,
  // and a closing 0xEF call repeats the last length. Under the block interface the first call
  // carries 0xEF and the last carries the action: 5 with [FlashComplete] Action=1, 1 with
  // Action_20h=1 alone, 0 with Action_20h=0.
  const Case cases[] = {
      {true,
       "[UpdateEC]\nAction_20h=1\n[FlashComplete]\nAction=1\n",
       {{0, 5, 64 * KiB}, {1, 5, 36 * KiB}, {0xEF, 5, 36 * KiB}},
       erased,
       5},
      {true,
       "[UpdateEC]\nAction_20h=0\n[FlashComplete]\nAction=1\n",
       {{0, 1, 64 * KiB}, {1, 1, 36 * KiB}, {0xEF, 1, 36 * KiB}},
       erased,
       1},
      {false,
       "[UpdateEC]\nAction_20h=1\n[FlashComplete]\nAction=1\n",
       {{0, 0xEF, 64 * KiB}, {1, 5, 64 * KiB}},
       zeros,
       5},
      {false, "[UpdateEC]\nAction_20h=1\n", {{0, 0xEF, 64 * KiB}, {1, 1, 64 * KiB}}, zeros, 1},
      {false, "[UpdateEC]\nAction_20h=0\n", {{0, 0xEF, 64 * KiB}, {1, 0, 64 * KiB}}, zeros, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ini + (c.oldInterface ? " (old interface)" : ""));
    prepareEc(c.ini, image, c.oldInterface);
    // With -ecp the image goes out block by block; compare -ec in WholeImageInOneCall.
    auto result = run({u"new.bin", u"-ecp"});
    EXPECT_TRUE(result.mainResult) << screen();
    EXPECT_EQ(ecCalls(), c.calls);
    expectEcHolds(image, c.tail);
    EXPECT_EQ(qelsa().ecActions(), std::vector<uint8_t>{c.action});
    EXPECT_EQ(qelsa().callsTo(0x21).size(), 1u);
    // The second byte of the 21h query's in[2] is a size code. 100 KiB is not 64 KiB shifted left
    // by any count, so the expected code is 0xFF.
    EXPECT_EQ(qelsa().callsTo(0x21)[0].in[2] >> 8 & 0xFF, 0xFFu) << "100 KiB has no size code";
    EXPECT_TRUE(shows("Update Progress: Completed")) << screen();
    EXPECT_TRUE(qelsa().completions().empty()) << "an EC-only run sends no flash complete call";
    EXPECT_EQ(flash(), before_);
    // Ends this case's board before the next prepare builds a new one; gtest still calls TearDown
    // once more after the body.
    TearDown();
  }
}

TEST_F(EcUpdate, WholeImageInOneCall) {
  const auto image = pattern(100 * KiB, 2);
  for (bool oldInterface : {true, false}) {
    SCOPED_TRACE(oldInterface ? "old interface" : "block interface");
    prepareEc("[UpdateEC]\nAction_20h=1\n", image, oldInterface);
    auto result = run({u"new.bin", u"-ec"});
    EXPECT_TRUE(result.mainResult) << screen();
    EXPECT_TRUE(shows("Flash EC\n")) << screen();
    // With -ec there is one call of the whole 100 KiB with action 1. Its block is 0xEF under the
    // old interface and 0 under the block interface.
    EXPECT_EQ(ecCalls(), (std::vector<EcCall>{{oldInterface ? uint8_t{0xEF} : uint8_t{0}, 1, 100 * KiB}}));
    // One 100 KiB write leaves the remaining 28 KiB of the part erased, under both interfaces.
    expectEcHolds(image, std::vector<uint8_t>(28 * KiB, 0xFF));
    // Back in the firmware, the board reboots as the EC's last call asked.
    EXPECT_EQ(outcome_.reason, "EC update (20h): reboot");
    TearDown();
  }
}

TEST_F(EcUpdate, TwoMebibytesIsTheLimitOfAnEcOnlyFile) {
  const std::string part = "[qelsa.ec]\nsize = 4M\n";
  // The 4 MiB part and the empty platform.ini mean that only the file-size limit can refuse this
  // image.
  prepareEc("", pattern(2048 * KiB, 3), false, part);
  EXPECT_TRUE(run({u"new.bin", u"-ec"}).mainResult) << screen();
  // Even 2 MiB goes out as one call with the default action 0.
  EXPECT_EQ(ecCalls(), (std::vector<EcCall>{{0, 0, 2048 * KiB}}));
  EXPECT_EQ(qelsa().callsTo(0x21)[0].in[2] >> 8 & 0xFF, 5u) << "2 MiB is 64 KiB << 5";
  TearDown();

  // One byte over the limit: 2048 × 1024 + 1 = 2097153, the number the message prints.
  prepareEc("", pattern(2048 * KiB + 1, 3), false, part);
  EXPECT_FALSE(run({u"new.bin", u"-ec"}).mainResult);
  EXPECT_TRUE(shows("Error: The EC image is larger than 2 MiB (2097153 bytes).\n")) << screen();
  // The size check comes before the 21h query, so not even the query is sent.
  EXPECT_TRUE(qelsa().callsTo(0x21).empty());
  expectRefusedBeforeAnyWrite();
}

// Each refused before the first EC write, the EC part and the flash untouched.
TEST_F(EcUpdate, RefusalsBeforeAnyEcWrite) {
  struct Case {
    const char *what;
    std::string part;
    std::string ini;
    size_t imageSize;
    bool oldInterface;
    const char *shown;
  };
  // The table is read up to its first missing number.
  std::string message = "[MessageStringTable]\n";
  // messagestring1 to 7 exist only so that the table reaches entry 8, the one the 21h cases expect
  // to see.
  for (int n = 1; n <= 7; ++n)
    message += "messagestring" + std::to_string(n) + "=text " + std::to_string(n) + "\n";
  message += "messagestring8=EC part unknown\n";
  // Block-count limits: 256 one-KiB blocks are refused under the block interface and 240 under the
  // old interface, while 255 and 239 pass in the next test. A block size of 0 is refused, and so
  // is a 21h query that is unsupported or fails.
  const Case cases[] = {
      {"image over the EC ROM", "[qelsa.ec]\nsize = 64K\n", "", 100 * KiB, false, "Get EC part information fail."},
      {"21h not supported", kEcPart + "[qelsa.fault]\nkind = unsupported\nfunction = 0x21\n", message, 100 * KiB, false,
       "Error: EC part unknown\n"},
      {"21h fails: no part size taken from its reply", kEcPart + "[qelsa.fault]\nkind = fail\nfunction = 0x21\n",
       message, 100 * KiB, false, "Error: EC part unknown\n"},
      {"block size 0", kEcPart, "[UpdateEC]\nEC_BlockSize=0\n", 100 * KiB, false,
       "Error: The EC block size (0 KiB) does not fit the EC image (102400 bytes).\n"},
      {"256 blocks", "[qelsa.ec]\nsize = 512K\n", "[UpdateEC]\nEC_BlockSize=1\n", 256 * KiB, false,
       "Error: The EC block size (1 KiB) does not fit the EC image (262144 bytes).\n"},
      {"240 blocks under the old interface", "[qelsa.ec]\nsize = 512K\n", "[UpdateEC]\nEC_BlockSize=1\n", 240 * KiB,
       true, "Error: The EC block size (1 KiB) does not fit the EC image (245760 bytes).\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    prepareEc(c.ini, pattern(c.imageSize, 4), c.oldInterface, c.part);
    EXPECT_FALSE(run({u"new.bin", u"-ecp"}).mainResult) << screen();
    EXPECT_TRUE(shows(c.shown)) << screen();
    expectRefusedBeforeAnyWrite();
    TearDown();
  }
}

// The largest block counts each interface's one-byte block index can name.
TEST_F(EcUpdate, LargestBlockCountsAreSent) {
  for (bool oldInterface : {false, true}) {
    SCOPED_TRACE(oldInterface ? "old interface" : "block interface");
    // 255 and 239 are the largest counts each interface accepts; one more block is refused in
    // RefusalsBeforeAnyEcWrite.
    size_t blocks = oldInterface ? 239 : 255;
    const auto image = pattern(blocks * KiB, 5);
    prepareEc("[UpdateEC]\nEC_BlockSize=1\n", image, oldInterface, "[qelsa.ec]\nsize = 512K\n");
    EXPECT_TRUE(run({u"new.bin", u"-ecp"}).mainResult) << screen();
    auto calls = ecCalls();
    // The old interface adds its closing 0xEF call, so 239 blocks produce 240 calls.
    ASSERT_EQ(calls.size(), blocks + (oldInterface ? 1 : 0));
    // The last data block's index is blocks − 1, that is 254 or 238.
    EXPECT_EQ(calls[blocks - 1].block, blocks - 1);
    // The image fills whole 1 KiB blocks exactly, so no tail bytes are checked.
    expectEcHolds(image, {});
    TearDown();
  }
}

// The tool sends what the firmware's part cannot hold; the firmware refuses the block past its end, every retry.
TEST_F(EcUpdate, IgnoringThe21hCheckSendsAnImageOverTheEcRom) {
  // Ignore_21h=1 skips the 21h query, so nothing compares the 100 KiB image with the 64 KiB part.
  prepareEc("[UpdateEC]\nIgnore_21h=1\n", pattern(100 * KiB, 6), false, "[qelsa.ec]\nsize = 64K\n");
  EXPECT_FALSE(run({u"new.bin", u"-ecp"}).mainResult);
  EXPECT_TRUE(qelsa().callsTo(0x21).empty());
  std::vector<EcCall> expected = {{0, 0xEF, 64 * KiB}};
  // Block 1 lies past the end of the part. It is sent five times, each refused, and no later call
  // follows.
  expected.insert(expected.end(), 5, EcCall{1, 0, 64 * KiB});
  EXPECT_EQ(ecCalls(), expected);
}

TEST_F(EcUpdate, WriteFailingMidwayEndsWithoutAFinalCall) {
  const auto image = pattern(100 * KiB, 7);
  // Old interface, and the part refuses any write to block 1.
  prepareEc("", image, true, kEcPart + "fail.block = 1\n");
  EXPECT_FALSE(run({u"new.bin", u"-ecp"}).mainResult);
  auto calls = ecCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), (EcCall{0, 1, 64 * KiB}));
  // After the failure there is no closing 0xEF call, and so no action reaches the EC.
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const EcCall &c) { return c.block == 0xEF; }));
  EXPECT_TRUE(qelsa().ecActions().empty());
  // Block 0 holds the image, block 1 was never written.
  expectEcHolds({image.begin(), image.begin() + 64 * KiB}, std::vector<uint8_t>(64 * KiB, 0xFF));
  EXPECT_FALSE(shows("Update Progress: Completed")) << screen();
}

TEST_F(EcUpdate, PowerLossBetweenBlocksThenARerunCompletesTheEc) {
  const auto image = pattern(100 * KiB, 8);
  prepareEc("", image);
  // A single power loss, which the firmware triggers after block 0 lands.
  vp::qelsa::FaultConfig loss;
  loss.kind = vp::qelsa::FaultKind::PowerLoss;
  loss.count = 1;
  qelsa().addFault(loss);
  EXPECT_FALSE(run({u"new.bin", u"-ecp"}).mainResult);
  EXPECT_TRUE(qelsa().powerLost());
  auto half = ec();
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 64 * KiB, half.begin())) << "block 0 arrived";
  // Everything past block 0 is still erased, so block 1 never started.
  EXPECT_TRUE(std::all_of(half.begin() + 64 * KiB, half.end(), [](uint8_t b) { return b == 0xFF; }));

  rebootBoard();
  EXPECT_EQ(ec(), half) << "the EC part keeps its bytes across the power loss";
  EXPECT_TRUE(run({u"new.bin", u"-ecp"}).mainResult) << screen();
  // The rerun writes both blocks under the block interface, so the 28 KiB after the image comes
  // back as zeros.
  expectEcHolds(image, std::vector<uint8_t>(28 * KiB, 0));
}

// After the BIOS of a merged file: the switch or [UpdateEC] chooses the EC step.
TEST_F(EcUpdate, EcStepAfterTheBiosOfAMergedFile) {
  // Exactly one 64 KiB block, so each case expects a single 20h call.
  const auto ecImage = pattern(64 * KiB, 9);
  const auto bios = smallBios();
  struct Case {
    std::u16string option;
    std::string ini;
    std::vector<EcCall> calls;
  };
  const Case cases[] = {
      {u"-ecb", "", {{0, 0, 64 * KiB}}},
      {u"-e", "", {{0, 0, 64 * KiB}}},
      {u"-ecbp", "", {{0, 0, 64 * KiB}}},
      {u"", "[UpdateEC]\nFlag=1\nProgress_Bar=1\n", {{0, 0, 64 * KiB}}},
      {u"", "[UpdateEC]\nFlag=1\nProgress_Bar=0\nAction_20h=1\n", {{0, 1, 64 * KiB}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ini + std::string(c.option.begin(), c.option.end()));
    prepareEc(c.ini, imagetool::buildMerged(ecImage, bios));
    std::vector<std::u16string> arguments = {u"new.bin"};
    if (!c.option.empty())
      arguments.push_back(c.option);
    EXPECT_TRUE(run(arguments).mainResult) << screen();
    EXPECT_EQ(flash(), bios);
    EXPECT_EQ(ecCalls(), c.calls);
    expectEcHolds(ecImage, std::vector<uint8_t>(64 * KiB, 0xFF));
    // The EC writes follow the last BIOS block and precede the flash complete call.
    auto order = functions();
    // Index of the last 15h call, taken through reverse iterators. For example, with 10 calls and
    // the last 15h two from the end, the index is 10 − 1 − 2 = 7.
    auto lastWrite =
        order.size() - 1 - static_cast<size_t>(std::find(order.rbegin(), order.rend(), 0x15) - order.rbegin());
    // std::find returns the end when the value is absent, giving order.size(), so an absent 16h or
    // 20h shows up in the checks below.
    auto firstEc = static_cast<size_t>(std::find(order.begin(), order.end(), 0x20) - order.begin());
    auto complete = static_cast<size_t>(std::find(order.begin(), order.end(), 0x16) - order.begin());
    EXPECT_LT(lastWrite, firstEc);
    EXPECT_LT(firstEc, complete);
    // This proves that 16h was called; together with the checks above, 20h was called too and
    // falls between the two.
    EXPECT_LT(complete, order.size());
    TearDown();
  }
}

TEST_F(EcUpdate, MergedFileWithAnEcOverTheEcRomIsRefusedBeforeTheBios) {
  // A 192 KiB EC image cannot fit the 128 KiB part, so the run must stop before the BIOS.
  prepareEc("", imagetool::buildMerged(pattern(192 * KiB, 10), smallBios()));
  EXPECT_FALSE(run({u"new.bin", u"-ecb"}).mainResult);
  // No 15h call means the BIOS flash never started.
  EXPECT_TRUE(qelsa().callsTo(0x15).empty()) << screen();
  expectRefusedBeforeAnyWrite();
}

} // namespace
} // namespace flash::test
