// Writing an image: the normal path (compare, 15h, verify; BVDT block last)
// and the direct flash (50h, 51h) against the reference firmware's NOR
// flash, with its faults: failing and silent writes, bit flips, a locked
// region and a power loss.
// Guards against: one call per block, the block at the BIOS region's end taken as BVDT, a run's write state kept.
#include <cstring>
#include <functional>
#include <regex>

#include "FlashFixture.h"

namespace flash_write_test {
namespace {

using Bytes = std::vector<uint8_t>;

class NormalFlashTest : public FlashTest {
protected:
  /// The image with blocks 3, 9 and 20 changed and "$BVDT" at the start of block 9.
  void prepareImage() {
    changeBlock(3, 0x33);
    changeBlock(9, 0x99);
    changeBlock(20, 0x20);
    markBvdt(9);
    probe_->Global->KvoProcessor = TRUE;
  }
  Bytes imageBytes() { return Bytes(image(), image() + romSize); }
  std::vector<uint32_t> writes() {
    std::vector<uint32_t> out;
    for (const auto &call : calls())
      if (call.function == 0x15 || call.function == 0x51)
        out.push_back(call.address);
    return out;
  }
};

TEST_F(NormalFlashTest, SmallImageGivesTheExactCallSequence) {
  boot();
  prepareImage();
  ASSERT_TRUE(probe_->RunNormalFlash(nullptr, 0));
  std::vector<Call> expected{{0x1F, 3}};
  for (uint32_t i = 0; i < blockCount; ++i) {
    if (i == 9)
      continue;
    uint32_t address = romBase + i * blockSize;
    expected.push_back({0x14, address});
    if (i == 3 || i == 20) {
      expected.push_back({0x15, address});
      expected.push_back({0x14, address});
    }
  }
  uint32_t bvdt = romBase + 9 * blockSize;
  expected.insert(expected.end(), {{0x14, bvdt}, {0x15, bvdt}, {0x14, bvdt}});
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(flash(), imageBytes());
  EXPECT_TRUE(rom().Written);
}

TEST_F(NormalFlashTest, BvdtBlockIsWrittenLastInsideTheBiosRegion) {
  boot("[qelsa.descriptor]\ntype = 1\noffset = 0x8000\nsize = 0x38000\n");
  changeBlock(3, 0x33);
  changeBlock(9, 0x99);
  changeBlock(20, 0x20);
  markBvdt(2); // outside the BIOS region: written in order
  markBvdt(9);
  ASSERT_TRUE(probe_->SMI_GetExternalRomMap(nullptr, 0));
  model().clearCalls();
  ASSERT_TRUE(probe_->RunNormalFlash(nullptr, 0));
  EXPECT_EQ(writes(), (std::vector<uint32_t>{romBase + 0x2000, romBase + 0x3000, romBase + 0x14000, romBase + 0x9000}));
  EXPECT_EQ(flash(), imageBytes());
}

TEST_F(NormalFlashTest, ProgressEndsAtAHundredWhenTheBvdtBlockIsWrittenLast) {
  // The deferred block lies low in the ROM: writing it last must not take the bar's figure back.
  boot();
  prepareImage();
  ASSERT_TRUE(probe_->RunNormalFlash(nullptr, 0));
  const std::string text = console();
  const std::regex percent(" +([0-9]+)%");
  std::string last;
  for (std::sregex_iterator it(text.begin(), text.end(), percent), end; it != end; ++it)
    last = (*it)[1];
  EXPECT_EQ(last, "100") << text;
  EXPECT_EQ(probe_->Global->Progress.Cells, 50u);
}

TEST_F(NormalFlashTest, BvdtWindowIsTheBiosRegionWithoutItsEnd) {
  // A BIOS region from 0x8000 to 0x28000, below the top of the ROM: the block at its end lies outside.
  struct Case {
    uint32_t bvdtBlock;
    bool deferred;
  } const cases[] = {{0x07, false}, {0x08, true}, {0x27, true}, {0x28, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bvdtBlock);
    boot("[qelsa.descriptor]\ntype = 1\noffset = 0x8000\nsize = 0x20000\n");
    changeBlock(3, 0x33);
    changeBlock(c.bvdtBlock, 0x77);
    changeBlock(0x30, 0x30);
    markBvdt(c.bvdtBlock);
    ASSERT_TRUE(probe_->SMI_GetExternalRomMap(nullptr, 0));
    model().clearCalls();
    ASSERT_TRUE(probe_->RunNormalFlash(nullptr, 0));
    const uint32_t bvdt = romBase + c.bvdtBlock * blockSize;
    const std::vector<uint32_t> expected = c.deferred
                                               ? std::vector<uint32_t>{romBase + 0x3000, romBase + 0x30000, bvdt}
                                               : std::vector<uint32_t>{romBase + 0x3000, bvdt, romBase + 0x30000};
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(flash(), imageBytes());
  }
}

TEST_F(NormalFlashTest, OnKvoOnlyTheFirstBvdtBlockIsDeferred) {
  boot();
  prepareImage();
  markBvdt(4);
  ASSERT_TRUE(probe_->RunNormalFlash(nullptr, 0));
  EXPECT_EQ(writes(), (std::vector<uint32_t>{romBase + 0x3000, romBase + 0x9000, romBase + 0x14000, romBase + 0x4000}));
}

TEST_F(NormalFlashTest, VerifyOffWritesEachChangedBlockOnce) {
  boot();
  prepareImage();
  settings().VerifyAfterWrite = FALSE;
  settings().Compare = FALSE;
  settings().VerifyRetry = 3;
  ASSERT_TRUE(probe_->RunNormalFlash(nullptr, 0));
  // Without compare every block goes to the firmware once; it reports the unchanged ones (29h).
  EXPECT_EQ(writes().size(), blockCount);
  EXPECT_EQ(model().callCount(0x14), 0u);
  EXPECT_EQ(flash(), imageBytes());
}

TEST_F(NormalFlashTest, ReservedBlocksAndProtectedRegionsNeverChange) {
  boot(region(0x02, 0xFFFC2800, 0x1000) + region(0, 0xFFFC8000, 0x2000, true));
  auto before = flash();
  std::memset(image(), 0x5A, romSize);
  probe_->Global->KvoProcessor = TRUE;
  ASSERT_TRUE(probe_->SMI_GetPlatformRomMap());
  probe_->MarkReservedBlock();
  ASSERT_TRUE(probe_->ReProcessBlock(image()));
  ASSERT_TRUE(probe_->RunNormalFlash(nullptr, 0));
  auto after = flash();
  EXPECT_TRUE(std::equal(after.begin() + 0x2800, after.begin() + 0x3800, before.begin() + 0x2800));
  EXPECT_TRUE(std::equal(after.begin() + 0x8000, after.begin() + 0xA000, before.begin() + 0x8000));
  Bytes expected(romSize, 0x5A);
  std::copy(before.begin() + 0x2800, before.begin() + 0x3800, expected.begin() + 0x2800);
  std::copy(before.begin() + 0x8000, before.begin() + 0xA000, expected.begin() + 0x8000);
  EXPECT_EQ(after, expected);
  for (uint32_t address : writes())
    EXPECT_TRUE(address < romBase + 0x8000 || address >= romBase + 0xA000) << std::hex << address;
}

TEST_F(NormalFlashTest, WriteRepeatsAtOnceUpToTheRetryCount) {
  // 15h: a retry count of 0 still writes once; the repetitions never stall; 29h ends them as an answer.
  struct Case {
    uint8_t retries;
    const char *fault;
    bool result;
    size_t writes;
  };
  for (const Case &c : {Case{0, "", false, 1}, Case{1, "", false, 1}, Case{3, "", false, 3},
                        Case{3, "count = 2\n", true, 3}, Case{3, "status = 0x29\n", true, 1}}) {
    SCOPED_TRACE(testing::Message() << int(c.retries) << " " << c.fault);
    boot(std::string("[qelsa.fault]\nkind = fail\nfunction = 0x15\n") + c.fault);
    settings().SmiRetry = c.retries;
    settings().SmiRetryDelay = 1'000'000;
    settings().VerifyAfterWrite = FALSE;
    changeBlock(3, 0x33);
    uint64_t before = machine().clock().now();
    EXPECT_EQ(probe_->SMI_WriteRom(romBase + 0x3000, image() + 0x3000, blockSize) != FALSE, c.result);
    EXPECT_EQ(model().callCount(0x15), c.writes);
    EXPECT_LT(machine().clock().now() - before, 1'000'000'000u) << "no stall (1 s) between the repetitions";
  }
}

struct FaultCase {
  const char *label;
  std::string profile;
  std::function<void(WFLASH_SETTINGS &)> set;
  bool succeeds;
  const char *message; // on the console, "" for none
};

TEST_F(NormalFlashTest, FirmwareFaults) {
  const FaultCase cases[] = {
      {"a write failing four times then succeeding", "[qelsa.fault]\nkind = fail\nfunction = 0x15\ncount = 4\n",
       [](WFLASH_SETTINGS &) {}, true, ""},
      // One failure past the SMI retries of one call: the block's next call writes it.
      {"a write failing six times then succeeding", "[qelsa.fault]\nkind = fail\nfunction = 0x15\ncount = 6\n",
       [](WFLASH_SETTINGS &s) { EXPECT_EQ(s.SmiRetry, 5u); }, true, ""},
      {"a write failing beyond the retry count", "[qelsa.fault]\nkind = fail\nfunction = 0x15\n",
       [](WFLASH_SETTINGS &) {}, false, "SMI_WriteRom. (Write rom failed)"},
      {"a silent write caught by verify and written again", "[qelsa.fault]\nkind = silent_write\ncount = 1\n",
       [](WFLASH_SETTINGS &) {}, true, ""},
      {"silent writes with one verify pass", "[qelsa.fault]\nkind = silent_write\n",
       [](WFLASH_SETTINGS &s) { s.VerifyRetry = 1; }, false, "SMI_WriteRom (Verify failed)"},
      // The flash holds the data: the rewrite after a bad verify read is answered "unchanged" (29h).
      {"bit flips on every read of a changed block",
       "[qelsa.fault]\nkind = flip_bits\naddress = 0xFFFC3010\nsize = 1\nmask = 0x04\n", [](WFLASH_SETTINGS &) {}, true,
       ""},
      {"a bit flip on one read", "[qelsa.fault]\nkind = flip_bits\naddress = 0xFFFC3010\nsize = 1\ncount = 2\n",
       [](WFLASH_SETTINGS &) {}, true, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    boot(c.profile);
    prepareImage();
    auto before = flash();
    c.set(settings());
    EXPECT_EQ(probe_->RunNormalFlash(nullptr, 0), c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(flash(), imageBytes());
    } else {
      EXPECT_TRUE(consoleHas(c.message)) << console();
      // The BVDT block is still the old one after a failed run.
      auto after = flash();
      EXPECT_TRUE(std::equal(after.begin() + 0x9000, after.begin() + 0xA000, before.begin() + 0x9000));
    }
  }
}

TEST_F(NormalFlashTest, LockedRegionIsSkippedAndTheRunGoesOn) {
  boot("[qelsa.fault]\nkind = lock\naddress = 0xFFFD4000\nsize = 0x1000\n");
  prepareImage();
  auto before = flash();
  ASSERT_TRUE(probe_->RunNormalFlash(nullptr, 0));
  auto expected = imageBytes();
  std::copy(before.begin() + 0x14000, before.begin() + 0x15000, expected.begin() + 0x14000);
  EXPECT_EQ(flash(), expected);
  EXPECT_TRUE(consoleHas("SMI_WriteRom (ME lock, skip write.)"));
}

TEST_F(NormalFlashTest, SecondRunAfterAPowerLossCompletesTheImage) {
  boot();
  for (uint32_t i = 0; i < blockCount; ++i)
    changeBlock(i, static_cast<uint8_t>(i + 1));
  markBvdt(0);
  probe_->Global->KvoProcessor = TRUE;
  auto image1 = imageBytes();
  auto before = flash();
  model().addFault({vp::qelsa::FaultKind::PowerLoss, std::nullopt, 10});
  EXPECT_FALSE(probe_->RunNormalFlash(nullptr, 0));
  EXPECT_TRUE(model().powerLost());
  auto torn = flash();
  EXPECT_NE(torn, image1);
  // The identification block is the old one: the torn image still reads as the old firmware.
  EXPECT_TRUE(std::equal(torn.begin(), torn.begin() + blockSize, before.begin()));
  reboot();
  std::memcpy(image(), image1.data(), romSize);
  probe_->Global->KvoProcessor = TRUE;
  ASSERT_TRUE(probe_->RunNormalFlash(nullptr, 0));
  EXPECT_EQ(flash(), image1);
  // Blocks written before the loss compare equal and are not written again.
  EXPECT_EQ(writes().size(), blockCount - 10);
}

TEST_F(NormalFlashTest, ReadRomReportsTheLockedRegion) {
  boot("[qelsa.fault]\nkind = lock\naddress = 0xFFFC0000\nsize = 0x1000\n");
  Bytes buffer(blockSize);
  EXPECT_EQ(probe_->SMI_ReadRom(romBase, blockSize, buffer.data()), 0xC2);
  EXPECT_EQ(probe_->SMI_ReadRom(romBase + blockSize, blockSize, buffer.data()), 0);
  auto current = flash();
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), current.begin() + blockSize));
}

struct BlockWriterCase {
  const char *label;
  std::function<void(WFLASH_SETTINGS &)> set;
  uint8_t block; // 0x33 changes the block, 0 leaves it
  std::vector<uint8_t> functions;
};

TEST_F(NormalFlashTest, BlockWriterCompareAndVerify) {
  const BlockWriterCase cases[] = {
      {"equal block is neither written nor verified", [](WFLASH_SETTINGS &) {}, 0, {0x14}},
      {"changed block is read, written and verified", [](WFLASH_SETTINGS &) {}, 0x33, {0x14, 0x15, 0x14}},
      {"firmware reports unchanged: no verify read", [](WFLASH_SETTINGS &s) { s.Compare = FALSE; }, 0, {0x15}},
      {"verify retry 0 still writes and verifies once",
       [](WFLASH_SETTINGS &s) { s.VerifyRetry = 0; },
       0x33,
       {0x14, 0x15, 0x14}},
      {"verify off", [](WFLASH_SETTINGS &s) { s.VerifyAfterWrite = FALSE; }, 0x33, {0x14, 0x15}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    boot();
    c.set(settings());
    if (c.block != 0)
      changeBlock(3, c.block);
    EXPECT_TRUE(probe_->SMI_WriteRom(romBase + 0x3000, image() + 0x3000, blockSize));
    std::vector<uint8_t> functions;
    for (const auto &call : calls())
      functions.push_back(call.function);
    EXPECT_EQ(functions, c.functions);
    EXPECT_EQ(flash(), imageBytes());
  }
}

class DirectFlashTest : public NormalFlashTest {};

TEST_F(DirectFlashTest, VerifyMismatchRetriesTheBlockUpToNTimes) {
  boot("[qelsa.fault]\nkind = silent_write\nfunction = 0x51\n");
  prepareImage();
  auto before = flash();
  EXPECT_FALSE(probe_->RunNewNormalFlash(image(), romSize));
  EXPECT_TRUE(consoleHas("Verify after write failed!"));
  // Three calls for the block, each a write and a rewrite; nothing after it.
  EXPECT_EQ(writes(), std::vector<uint32_t>(6, romBase + 0x3000));
  EXPECT_EQ(flash(), before);
}

TEST_F(DirectFlashTest, BitFlipsOnVerifyReadsDoNotFailABlockTheFlashHolds) {
  boot("[qelsa.fault]\nkind = flip_bits\naddress = 0xFFFC3010\nsize = 1\n");
  prepareImage();
  ASSERT_TRUE(probe_->RunNewNormalFlash(image(), romSize));
  EXPECT_EQ(flash(), imageBytes());
}

TEST_F(DirectFlashTest, ResilienceUpdateWritesTheFirmwaresRangeWithoutCompare) {
  boot();
  prepareImage();
  rom().PfrPlatform = TRUE;
  ASSERT_TRUE(probe_->RunNewNormalFlash(image(), romSize));
  EXPECT_EQ(flash(), imageBytes());
  EXPECT_TRUE(consoleHas("Platform Firmware Resilience update >>> "));
  EXPECT_FALSE(settings().Compare);
  EXPECT_FALSE(settings().VerifyAfterWrite);
  // Without compare every block goes to the firmware, which skips the unchanged ones.
  EXPECT_EQ(writes().size(), blockCount);
  EXPECT_EQ(model().callCount(0x14), 0u);
}

TEST_F(DirectFlashTest, ImageHandedOverIsWrittenBlockByBlock) {
  boot();
  prepareImage();
  ASSERT_TRUE(probe_->RunNewNormalFlash(image(), romSize));
  EXPECT_EQ(flash(), imageBytes());
  EXPECT_EQ(model().handedImage(), imageBytes());
  EXPECT_EQ(writes(), (std::vector<uint32_t>{romBase + 0x3000, romBase + 0x9000, romBase + 0x14000}));
}

// The direct flash walks the block table from the index the preparation set: a preparation after
// an earlier walk starts it again at the first block.
TEST_F(DirectFlashTest, PreparationStartsTheBlockWalkAtTheFirstBlock) {
  // A firmware the preparation's support query accepts: new enough, no anti-theft service.
  boot("[qelsa.reply]\nfunction = 0x1C\nstatus = 0\necx = 0\n", "version = 0x1808\n");
  prepareImage();
  ASSERT_TRUE(probe_->RunNewNormalFlash(image(), romSize));
  ASSERT_EQ(rom().BlockIndex, blockCount - 1);
  ASSERT_TRUE(probe_->InitialSmi(FALSE)) << console();
  EXPECT_EQ(rom().BlockIndex, 0u);
  EXPECT_EQ(rom().BytesDone, 0u);
}

TEST_F(DirectFlashTest, ChunkedHandOverWithoutAReservedBuffer) {
  // No reserved image buffer: the image goes over in 64 KiB chunks.
  boot("", "-");
  prepareImage();
  ASSERT_TRUE(probe_->RunNewNormalFlash(image(), romSize));
  EXPECT_EQ(flash(), imageBytes());
}

TEST_F(DirectFlashTest, ContinuationIsBounded) {
  boot("[qelsa.fault]\nkind = continue\nfunction = 0x51\ncount = 3\n");
  prepareImage();
  ASSERT_TRUE(probe_->RunNewNormalFlash(image(), romSize));
  EXPECT_EQ(flash(), imageBytes());
  boot("[qelsa.fault]\nkind = continue\nfunction = 0x51\n");
  prepareImage();
  EXPECT_FALSE(probe_->RunNewNormalFlash(image(), romSize));
  EXPECT_TRUE(consoleHas("QELSA 51h keeps asking for block 0xFFFC3000."));
}

TEST_F(DirectFlashTest, SignatureFailureStopsBeforeAnyWrite) {
  boot("", "signature_fail = yes\n");
  prepareImage();
  auto before = flash();
  EXPECT_FALSE(probe_->RunNewNormalFlash(image(), romSize));
  EXPECT_TRUE(consoleHas("Error: ROM file digital signature failed authentication."));
  EXPECT_EQ(flash(), before);
}

TEST_F(DirectFlashTest, ASecondRunInTheSameLoadStartsWithAFreshWriteState) {
  boot();
  prepareImage();
  ASSERT_TRUE(probe_->RunNewNormalFlash(image(), romSize));
  ASSERT_TRUE(rom().Written);
  rom().OemSecureFlash = TRUE; // as an OEM secure update of that run leaves it
  // The next run of the engine in this load: without a command line it ends early.
  probe_->ShellFlashMain();
  EXPECT_FALSE(rom().Written);
  EXPECT_FALSE(rom().OemSecureFlash);
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  changeBlock(5, 0x55);
  model().clearCalls();
  ASSERT_TRUE(probe_->RunNewNormalFlash(image(), romSize)) << console();
  EXPECT_EQ(flash(), imageBytes());
  EXPECT_EQ(writes(), std::vector<uint32_t>{romBase + 0x5000});
}

TEST_F(DirectFlashTest, LockedBlockIsSkipped) {
  boot("[qelsa.fault]\nkind = lock\naddress = 0xFFFD4000\nsize = 0x1000\n");
  prepareImage();
  auto before = flash();
  ASSERT_TRUE(probe_->RunNewNormalFlash(image(), romSize));
  auto expected = imageBytes();
  std::copy(before.begin() + 0x14000, before.begin() + 0x15000, expected.begin() + 0x14000);
  EXPECT_EQ(flash(), expected);
}

} // namespace
} // namespace flash_write_test
