// The tool-level firmware wrappers against the reference Qelsa firmware: the
// registers and guest memory of every call, the console and the results.
// Scripted replies and faults stand in for firmware answers the model does
// not compute itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Services/Firmware.h"
#include "WrapperProbe.h"

namespace wrapper_test {
namespace {

using vp::qelsa::CallRecord;
using vp::qelsa::FaultConfig;
using vp::qelsa::FaultKind;
using vp::qelsa::GuestAccess;
using vp::qelsa::ReplyConfig;

// Register indices into a call record's in[] and a reply's registers[], as the tests below use
// them.
constexpr int ecx = 2, esi = 4, edi = 5;
// 256 KiB ending at 4 GiB: 0xFFFC0000 + 0x40000 = 0x100000000.
constexpr uint32_t romSize = 0x40000;
constexpr uint32_t romBase = 0xFFFC0000;
// Clock ticks per second as the timing checks count them. A retry delay of 1'000'000 is expected
// to stall for one of these.
constexpr uint64_t second = 1'000'000'000ull;
const EFI_GUID probeGuid = WRAPPER_PROBE_PROTOCOL_GUID;

// Host byte order, no bounds check: at + 4 must stay within bytes.
void put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// memcpy reads at any offset, aligned or not. The caller keeps at + 4 within bytes.
uint32_t get32(const std::vector<uint8_t> &bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

uint64_t get64(const std::vector<uint8_t> &bytes, size_t at) {
  uint64_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

/// A 13h answer at EDI: the part information (size code; for FFh the size at 68), then the block map.
std::vector<uint8_t> partInfo(uint8_t code, uint32_t size, const std::vector<std::pair<uint16_t, uint16_t>> &runs) {
  // 72 bytes ahead of the map, 4 per run and 4 for the end marker, e.g. two runs give 84 bytes.
  std::vector<uint8_t> reply(72 + 4 * runs.size() + 4, 0);
  reply[0] = code;
  // Written whatever the code. The tests pass 0 with codes other than FFh, so only code FFh relies
  // on it.
  put32(reply, 68, size);
  size_t at = 72;
  for (const auto &[units, count] : runs) {
    // Units go in the low 16 bits and the count in the high 16: {0x10, 48} becomes 0x00300010.
    put32(reply, at, uint32_t{units} | uint32_t{count} << 16);
    at += 4;
  }
  // Two FFh bytes end the map right after the last run.
  reply[at] = reply[at + 1] = 0xFF;
  return reply;
}

class Wrapper : public ::testing::Test {
protected:
  // probe_ points into the driver loaded in the platform, so it is cleared before the platform
  // goes.
  void TearDown() override {
    probe_ = nullptr;
    platform_.reset();
  }

  /// [qelsa] with a command buffer of `cmdbuf` bytes, a flash part and `extra` sections.
  void boot(const std::string &flash = "size = 256K\nblocks = 4K*64\n", const std::string &cmdbuf = "2M",
            const std::string &extra = "") {
    // Lets a test boot several times. Each boot drops the previous platform first.
    TearDown();
    std::string profile =
        "[qelsa]\nsession = yes\nlevels = 0x14\ncmdbuf.address = 0x0FA00000\ncmdbuf.size = " + cmdbuf +
        "\n[qelsa.flash]\n" + flash + extra;
    platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("wrapper-test", profile));
    firmware_ = &platform_->boot();
    EFI_HANDLE handle = nullptr;
    // Loading and starting the driver installs the protocol that LocateProtocol looks up next.
    ASSERT_EQ(firmware_->loadModule("WrapperProbeDxe", &handle), EFI_SUCCESS);
    ASSERT_EQ(firmware_->startImage(handle), EFI_SUCCESS);
    ASSERT_EQ(bs()->LocateProtocol(const_cast<EFI_GUID *>(&probeGuid), nullptr, reinterpret_cast<void **>(&probe_)),
              EFI_SUCCESS);
    // Settings get their defaults before QelsaInit, which must give 0 for any test to go on.
    probe_->SetDefaultSettings(&settings());
    ASSERT_EQ(probe_->QelsaInit(), 0u);
    // Calls made during boot and init are dropped, so each test counts only its own.
    model().clearCalls();
  }

  EFI_BOOT_SERVICES *bs() { return firmware_->systemTable()->BootServices; }
  WFLASH_SETTINGS &settings() { return probe_->Global->Settings; }
  vp::qelsa::QelsaFirmware &model() { return *firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>(); }
  uint64_t now() { return firmware_->machine().clock().now(); }
  std::string console() const { return firmware_->conOut().transcript(); }
  /// Whether the console shows the text, line ends compared without carriage returns.
  bool shows(std::string text) const {
    std::string screen = console();
    std::erase(screen, '\r');
    std::erase(text, '\r');
    return screen.find(text) != std::string::npos;
  }

  // The retry helper reads count and delay from the shared settings, so they apply to every
  // wrapper called after this.
  void retry(uint8_t count, uint32_t delay = 100) {
    settings().SmiRetry = count;
    settings().SmiRetryDelay = delay;
  }
  /// Guest memory filled with `fill(offset)`.
  template <typename Fill> uint8_t *guest(size_t size, Fill fill) {
    void *buffer = nullptr;
    EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, size, &buffer), EFI_SUCCESS);
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (size_t offset = 0; offset < size; ++offset)
      bytes[offset] = fill(offset);
    return bytes;
  }
  // With count 0 the tests expect every call to fail. A count n fails the first n calls and lets
  // later ones through, as the test with 2 shows.
  void fail(uint8_t function, uint8_t status, uint32_t count = 0) {
    FaultConfig fault;
    fault.kind = FaultKind::Fail;
    fault.function = function;
    fault.status = status;
    fault.count = count;
    model().addFault(fault);
  }
  /// A scripted answer: status, data at the address in `reg`, AH and ECX when given.
  void answer(uint8_t function, uint8_t status, std::vector<uint8_t> data = {}, int reg = ecx,
              std::optional<uint8_t> ah = {}, std::optional<uint32_t> ecxOut = {}) {
    ReplyConfig reply;
    reply.function = function;
    reply.status = status;
    reply.data = std::move(data);
    reply.dataRegister = reg;
    reply.ah = ah;
    // Stays empty unless ecxOut is given.
    reply.registers[ecx] = ecxOut;
    model().script(reply);
  }
  /// Guest memory the firmware read in a call, in order.
  static std::vector<GuestAccess> reads(const CallRecord &call) {
    std::vector<GuestAccess> out;
    for (const auto &access : call.accesses)
      if (!access.write)
        out.push_back(access);
    return out;
  }

  WRAPPER_PROBE_PROTOCOL *probe_ = nullptr;
  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *firmware_ = nullptr;
};

using Retry = Wrapper;
using FlashPartInfo = Wrapper;
using ModelCheck = Wrapper;
using ExtraData = Wrapper;
using OemSecure = Wrapper;
using CondData = Wrapper;
using Update32h = Wrapper;

// One retry helper for every wrapper: a count of 0 still calls once; the stall
// comes between tries and never after the last. Both the ROM map (12h) and the
// flash part wrapper (13h) go through it.
TEST_F(Retry, CountZeroCallsOnceAndStallsOnlyBetweenTries) {
  struct Case {
    uint8_t count;
    size_t calls;
    uint64_t stalls;
  };
  // Both functions share the retry helper, so each count must give the same tries and stalls.
  for (uint8_t function : {0x12, 0x13}) {
    // Count 3 gives three calls and two stalls. Counts 0 and 1 give one call and no stall.
    for (const Case &c : {Case{0, 1, 0}, Case{1, 1, 0}, Case{3, 3, 2}}) {
      boot();
      fail(function, 0x86);
      retry(c.count, 1'000'000);
      uint64_t before = now();
      if (function == 0x12) {
        EXPECT_FALSE(probe_->SMI_GetPlatformRomMap());
      } else {
        UINT32 size = 0, block = 0;
        EXPECT_FALSE(probe_->SMI_GetFlashPartInfo(&size, &block, &probe_->Rom->Blocks));
      }
      uint64_t elapsed = now() - before;
      SCOPED_TRACE(testing::Message() << "function " << int(function) << " count " << int(c.count));
      EXPECT_EQ(model().callsTo(function).size(), c.calls);
      EXPECT_GE(elapsed, c.stalls * second);
      // The upper bound rules out a stall after the last try.
      EXPECT_LT(elapsed, (c.stalls + 1) * second);
    }
  }
}

TEST_F(Retry, AFailureFollowedBySuccessEndsTheRetries) {
  boot();
  // Only the first two calls fail. The third succeeds and ends the loop, leaving two of the five
  // tries unused.
  fail(0x13, 0x86, 2);
  retry(5);
  UINT32 size = 0, block = 0;
  EXPECT_TRUE(probe_->SMI_GetFlashPartInfo(&size, &block, &probe_->Rom->Blocks));
  EXPECT_EQ(model().callsTo(0x13).size(), 3u);
}

TEST_F(FlashPartInfo, LayoutsOfTheBlockMap) {
  struct Case {
    const char *flash;
    uint32_t romSize, blockSize, count;
    uint32_t probe; // index of a block to look at
    uint32_t probeAddress, probeSize;
  };
  // Traced: 63 * 0x1000 above 0xFFFC0000 is 0xFFFFF000. A 16 MiB part starts at 0xFF000000. 16 * 4
  // KiB = 0x10000 puts block 16 at 0xFFFD0000, and the first 64 KiB entry sets BlockSize.
  for (const Case &c : {
           Case{"size = 256K\nblocks = 4K*64\n", 0x40000, 0x1000, 64, 63, 0xFFFFF000, 0x1000},
           // Size code FFh: the size is the 32-bit value at offset 68.
           Case{"size = 16M\nblocks = 64K*256\nsize_code = 0xFF\n", 0x1000000, 0x10000, 256, 0, 0xFF000000, 0x10000},
           // A 64 KiB entry sets the block size even behind smaller blocks.
           Case{"size = 256K\nblocks = 4K*16, 64K*3\n", 0x40000, 0x10000, 19, 16, 0xFFFD0000, 0x10000},
       }) {
    SCOPED_TRACE(c.flash);
    boot(c.flash);
    ASSERT_TRUE(probe_->LoadFlashBlockTable());
    const auto &rom = *probe_->Rom;
    EXPECT_EQ(rom.RomSize, c.romSize);
    // The base is 4 GiB minus the size, e.g. 0x100000000 - 0x40000 = 0xFFFC0000.
    EXPECT_EQ(rom.RomBase, static_cast<uint32_t>(0x100000000ull - c.romSize));
    EXPECT_EQ(rom.BlockSize, c.blockSize);
    ASSERT_EQ(rom.Blocks.Count, c.count);
    EXPECT_EQ(rom.Blocks.Blocks[0].Address, rom.RomBase);
    EXPECT_EQ(rom.Blocks.Blocks[c.probe].Address, c.probeAddress);
    EXPECT_EQ(rom.Blocks.Blocks[c.probe].Size, c.probeSize);
    EXPECT_EQ(rom.Blocks.Blocks[c.probe].Reserved, 0);
  }
}

TEST_F(FlashPartInfo, FailuresAreReported) {
  boot();
  fail(0x13, 0x86);
  retry(2);
  UINT32 size = 0, block = 0;
  EXPECT_FALSE(probe_->SMI_GetFlashPartInfo(&size, &block, &probe_->Rom->Blocks));
  EXPECT_TRUE(shows("SMI_GetFlashPartInfo (QELSA fail) Status = 86\n")) << console();

  // 0x8001 blocks of 4 KiB do not fit the table; the outputs keep what they held.
  boot();
  // 0x10 units of 256 bytes are 4 KiB, and 0x8001 of them make the 0x8001000 size. That count is
  // too large for the table.
  answer(0x13, 0, partInfo(0xFF, 0x8001000, {{0x10, 0x8001}}), edi);
  // Sentinels that show whether a refused call wrote any output.
  size = 0x1234, block = 0x5678;
  probe_->Rom->Blocks.Count = 7;
  EXPECT_FALSE(probe_->SMI_GetFlashPartInfo(&size, &block, &probe_->Rom->Blocks));
  EXPECT_TRUE(shows("SMI_GetFlashPartInfo (Flash table size not enough)\n")) << console();
  EXPECT_EQ(size, 0x1234u);
  EXPECT_EQ(block, 0x5678u);
  EXPECT_EQ(probe_->Rom->Blocks.Count, 7u);
}

TEST_F(FlashPartInfo, MapThatDoesNotCoverTheRomExactlyIsRefused) {
  struct Case {
    const char *name;
    uint8_t code;
    std::vector<std::pair<uint16_t, uint16_t>> runs; // 256-byte units, count
    bool taken;
  };
  // Traced: 3 * 64 KiB = 0x30000 exceeds a 64 KiB ROM. 48 * 4 KiB + 2 * 64 KiB = 0x50000 exceeds
  // 0x40000. 32 * 4 KiB = 0x20000 falls short. 48 * 4 KiB + 64 KiB = 0x40000 fits exactly with 49
  // entries.
  const Case cases[] = {
      {"three 64 KiB blocks on a 64 KiB ROM: wraps past 4 GiB", 0x00, {{0x100, 3}}, false},
      {"last block reaching past the ROM", 0x02, {{0x10, 48}, {0x100, 2}}, false},
      {"blocks ending below 4 GiB", 0x02, {{0x10, 32}}, false},
      {"no block at all", 0x02, {}, false},
      {"exactly the ROM", 0x02, {{0x10, 48}, {0x100, 1}}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    // Size 0, since neither code is FFh.
    answer(0x13, 0, partInfo(c.code, 0, c.runs), edi);
    UINT32 size = 0x1234, block = 0x5678;
    probe_->Rom->Blocks.Count = 7;
    EXPECT_EQ(probe_->SMI_GetFlashPartInfo(&size, &block, &probe_->Rom->Blocks), c.taken);
    EXPECT_EQ(shows("SMI_GetFlashPartInfo (Flash block map does not match the ROM size)\n"), !c.taken) << console();
    if (!c.taken) {
      EXPECT_EQ(size, 0x1234u);
      EXPECT_EQ(block, 0x5678u);
      EXPECT_EQ(probe_->Rom->Blocks.Count, 7u);
    } else {
      const auto &table = probe_->Rom->Blocks;
      ASSERT_EQ(table.Count, 49u);
      // The last block ends exactly at 4 GiB.
      EXPECT_EQ(uint64_t{table.Blocks[48].Address} + table.Blocks[48].Size, 0x100000000ull);
    }
  }
}

TEST_F(ModelCheck, ChunksUntilTheFirmwareAnswers) {
  constexpr uint32_t chunk = 0x1000;
  struct Case {
    const char *name;
    uint32_t nextChunks;          // answers 28h before the final answer
    std::optional<uint8_t> final; // scripted final status; empty: the firmware has no 1Bh
    bool ec, ecOnly;
    bool result;
    std::vector<uint32_t> addresses;
  };
  // Traced: Refused retries the first chunk, giving three calls at romBase under retry(3).
  // EcPartFirst sends the two EC chunks at 0 and 0x1000 before the ROM chunks. EcOnly makes no 1Bh
  // call and fails.
  const std::vector<Case> cases = {
      {"NoFunction", 0, {}, false, false, true, {romBase}},
      {"NextTwiceThenYes", 2, 0x00, false, false, true, {romBase, romBase + chunk, romBase + 2 * chunk}},
      {"Refused", 0, 0x05, false, false, false, {romBase, romBase, romBase}},
      {"EcPartFirst", 3, 0x00, true, false, true, {0, chunk, romBase, romBase + chunk}},
      {"EcOnly", 0, 0x00, true, true, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    ASSERT_TRUE(probe_->LoadFlashBlockTable());
    retry(3); // 28h is an answer: the next chunk follows without a retry
    settings().EcRequest = c.ec;
    settings().EcOnly = c.ecOnly;
    // The first nextChunks calls answer 28h, and the next one gets the scripted status.
    if (c.nextChunks != 0)
      fail(0x1B, 0x28, c.nextChunks);
    if (c.final)
      answer(0x1B, *c.final);
    // Each byte is its 4 KiB chunk's index, so the data read identifies the chunk.
    uint8_t *image = guest(romSize, [](size_t at) { return static_cast<uint8_t>(at / 0x1000); });
    // 0xE0 + index keeps EC bytes distinct from image bytes.
    uint8_t *ec = guest(2 * chunk, [](size_t at) { return static_cast<uint8_t>(0xE0 + at / 0x1000); });
    model().clearCalls();
    EXPECT_EQ(probe_->SMI_SkipModelCheckVerify(romSize, 2 * chunk, image, ec), c.result);
    auto calls = model().callsTo(0x1B);
    ASSERT_EQ(calls.size(), c.addresses.size());
    for (size_t index = 0; index < calls.size(); ++index) {
      EXPECT_EQ(calls[index].in[edi], c.addresses[index]);
      EXPECT_EQ(calls[index].in[ecx], chunk);
      auto data = reads(calls[index]);
      ASSERT_EQ(data.size(), 1u);
      uint32_t address = c.addresses[index];
      // Addresses below romBase are offsets into the EC buffer. All others are offsets into the
      // image.
      const uint8_t *expected = address < romBase ? ec + address : image + (address - romBase);
      EXPECT_EQ(0, std::memcmp(data[0].bytes.data(), expected, chunk)) << "chunk " << index;
    }
  }
}

TEST_F(ModelCheck, EveryChunkWithoutAnAnswerIsARefusal) {
  boot();
  ASSERT_TRUE(probe_->LoadFlashBlockTable());
  retry(1);
  fail(0x1B, 0x28);
  uint8_t *image = guest(romSize, [](size_t) { return uint8_t{0x5A}; });
  EXPECT_FALSE(probe_->SMI_SkipModelCheckVerify(romSize, 0, image, nullptr));
  auto calls = model().callsTo(0x1B);
  // 28h on all 64 chunks walks the whole ROM and still fails. The last call is at 0xFFFFF000.
  ASSERT_EQ(calls.size(), romSize / 0x1000);
  EXPECT_EQ(calls.back().in[edi], romBase + romSize - 0x1000);
}

TEST_F(ModelCheck, ChunkAddressesFollowTheBytesOnLargeBlocks) {
  // 64 KiB blocks: each 4 KiB chunk still carries the address of its own bytes.
  boot("size = 256K\nblocks = 64K*4\n");
  ASSERT_TRUE(probe_->LoadFlashBlockTable());
  retry(1);
  // 17 answers of 28h move through chunks 0 to 16. The 18th call, for chunk 17 at romBase +
  // 0x11000, gets success.
  fail(0x1B, 0x28, 17);
  answer(0x1B, 0x00);
  uint8_t *image = guest(romSize, [](size_t at) { return static_cast<uint8_t>(at / 0x1000); });
  EXPECT_TRUE(probe_->SMI_SkipModelCheckVerify(romSize, 0, image, nullptr));
  auto calls = model().callsTo(0x1B);
  ASSERT_EQ(calls.size(), 18u);
  EXPECT_EQ(calls[1].in[edi], romBase + 0x1000);
  EXPECT_EQ(calls[17].in[edi], romBase + 0x11000);
  // Chunk 17 starts with 0x11, its own index, so the address and the bytes agree.
  EXPECT_EQ(reads(calls[17])[0].bytes[0], 0x11);
}

std::vector<uint8_t> pfatReply(uint8_t blockSize, uint8_t sizeCode, uint32_t size, uint16_t flags, uint32_t replySize,
                               uint64_t value) {
  // 52 bytes: reply size at 4, block size at 8, size code at 9, size at 10, flags at 14 as a
  // little-endian 16-bit value, and the 64-bit value at 16.
  std::vector<uint8_t> reply(52, 0);
  put32(reply, 4, replySize);
  reply[8] = blockSize;
  reply[9] = sizeCode;
  put32(reply, 10, size);
  reply[14] = static_cast<uint8_t>(flags);
  reply[15] = static_cast<uint8_t>(flags >> 8);
  std::memcpy(reply.data() + 16, &value, sizeof value);
  return reply;
}

TEST_F(ExtraData, PfatSupportIsRefusedOnlyByUnsupported) {
  struct Case {
    const char *name;
    std::optional<uint8_t> status; // empty: no 41h in the firmware
    bool supported;
  };
  // Only a firmware without 41h refuses. A failing status still counts as support.
  for (const Case &c : {Case{"NoFunction", {}, false}, Case{"Answers", 0x00, true}, Case{"Fails", 0x01, true}}) {
    SCOPED_TRACE(c.name);
    boot();
    retry(1);
    if (c.status)
      answer(0x41, *c.status);
    EXPECT_EQ(probe_->IsPfatSupport(), c.supported);
    auto calls = model().callsTo(0x41);
    ASSERT_EQ(calls.size(), 1u);
    auto request = reads(calls[0]).at(0).bytes;
    EXPECT_EQ(std::string(request.begin(), request.begin() + 4), "$EDI");
    // 14 = 4 signature + 4 length + 2 single bytes + 4 at offset 10.
    EXPECT_EQ(get32(request, 4), 14u);
    EXPECT_EQ(request[8], 0x58);
    EXPECT_EQ(request[9], 0xFF);
    EXPECT_EQ(get32(request, 10), 0u);
  }
}

TEST_F(ExtraData, PfatDataCommReadsTheReply) {
  struct Case {
    const char *name;
    std::vector<uint8_t> reply; // empty: the call fails
    bool result;
    std::string message;
    uint64_t value;
  };
  const uint32_t request = 0x20000;
  // Traced: code FFh takes 0x30000 from the field, which is enough for 0x20000. Code 0x00 reports
  // 0x10000, too small. Flag 0x2000 needs a reply size of 24 to hold the 8-byte value at 16, so a
  // size of 16 is refused.
  const std::vector<Case> cases = {
      {"SizeFromField", pfatReply(0xFF, 0xFF, 0x30000, 0x2000, 24, 0x1122334455667788ull), true, "",
       0x1122334455667788ull},
      {"SizeFromCode", pfatReply(0xFF, 0x01, 0, 0, 16, 0), true, "", 0},
      {"BlockSizeAndCode", pfatReply(0x10, 0x02, 0, 0, 16, 0), false,
       "BIOS report block size = 0x10\nData size index = 0x2\r\n", 0},
      {"TooSmall", pfatReply(0xFF, 0x00, 0, 0, 16, 0), false,
       "BIOS report physical size = 0x10000\nData size for write request = 0x20000\r\n", 0},
      {"TypeNotSupported", pfatReply(0xFF, 0xFF, 0x30000, 0x8000, 16, 0), false, "Type not support.\r\n", 0},
      {"OtherFlag", pfatReply(0xFF, 0xFF, 0x30000, 0x0001, 16, 0), false, "BIOS return data incorrect!", 0},
      // The value flag without room for the value stays unexplained.
      {"ValueWithoutRoom", pfatReply(0xFF, 0xFF, 0x30000, 0x2000, 16, 0), false, "BIOS return data incorrect!", 0},
      {"CallFails", {}, false, "\nError: QELSA 41h failed.\r\n", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    boot();
    retry(2);
    if (c.reply.empty())
      fail(0x41, 0x01);
    else
      answer(0x41, 0, c.reply);
    UINT64 value = 0;
    EXPECT_EQ(probe_->SMI_PfatDataComm(0x58, 0xFF, request, &value), c.result);
    // Every failing case leaves value at its 0.
    EXPECT_EQ(value, c.value);
    if (!c.message.empty()) {
      EXPECT_TRUE(shows(c.message)) << console();
    }
    // A failed call is tried twice under retry(2). An answer ends things after one call.
    EXPECT_EQ(model().callsTo(0x41).size(), c.reply.empty() ? 2u : 1u);
    // The requested size goes out at offset 10 of the request.
    EXPECT_EQ(get32(reads(model().callsTo(0x41)[0]).at(0).bytes, 10), request);
  }
}

TEST_F(ExtraData, CommCopiesTheReplyAndWriteSendsThePiece) {
  boot();
  retry(1);
  auto reply = pfatReply(0xFF, 0xFF, 0x1234, 0, 16, 0);
  answer(0x41, 0, reply);
  UINT8 out[52] = {};
  EXPECT_TRUE(probe_->SMI_OemExtraDataComm(0x30, 0xFF, 100, out));
  // The whole 52-byte reply lands in out.
  EXPECT_EQ(0, std::memcmp(out, reply.data(), reply.size()));

  uint8_t *data = guest(100, [](size_t at) { return static_cast<uint8_t>(at); });
  answer(0x42, 0);
  EXPECT_TRUE(probe_->SMI_OemExtraDataWrite(3, 0xEF, data, 100));
  auto call = model().callsTo(0x42).at(0);
  // Bits 8-15 of ECX carry the first argument and bits 0-7 the second.
  EXPECT_EQ((call.in[ecx] >> 8) & 0xFF, 3u);
  EXPECT_EQ(call.in[ecx] & 0xFF, 0xEFu);
  // EDI carries the length.
  EXPECT_EQ(call.in[edi], 100u);
  EXPECT_EQ(0, std::memcmp(reads(call).at(0).bytes.data(), data, 100));

  fail(0x42, 0x01);
  EXPECT_FALSE(probe_->SMI_OemExtraDataWrite(3, 0, data, 100));
  // The failure message shows the first argument as the offset.
  EXPECT_TRUE(shows("\nError: QELSA 42h failed. Offset:00000003\r\n")) << console();
}

TEST_F(OemSecure, ResultBytesFromTheAnswer) {
  struct Case {
    const char *name;
    uint8_t status, ah;
    uint32_t ecxOut;
    bool result;
    SMI_OEM_SECURE_RESULT expected;
  };
  for (const Case &c : {
           Case{"ValidAndCompleted", 0x00, 0x05, 0x102, true, {0x02, 1, 0, 1, 0}},
           Case{"InvalidContinue", 0x00, 0x02, 0x00, true, {0x00, 0, 1, 0, 0}},
           // 20h: the image does not fit the hardware configuration.
           Case{"FeatureFlag", 0x20, 0x00, 0x00, true, {0x00, 0, 0, 0, 1}},
           Case{"Fails", 0x01, 0x00, 0x00, false, {}},
       }) {
    SCOPED_TRACE(c.name);
    boot();
    retry(1);
    answer(0x4C, c.status, {}, ecx, c.ah, c.ecxOut);
    uint8_t *image = guest(0x10800, [](size_t) { return uint8_t{0}; });
    SMI_OEM_SECURE_RESULT result{};
    EXPECT_EQ(probe_->SMI_OemSecureFlash(image, 0x10800, 1, &result), c.result);
    // On failure the result stays all zeros, as the empty expected value shows.
    EXPECT_EQ(0, std::memcmp(&result, &c.expected, sizeof result));
    auto call = model().callsTo(0x4C).at(0);
    EXPECT_EQ(call.in[ecx], 0x10800u);
    EXPECT_EQ(call.in[edi], 1u);
    auto list = reads(call);
    ASSERT_EQ(list.size(), 2u);
    // The request lists 2 pieces: 0x10800 bytes split into 0x10000 at the image and 0x800 at image
    // + 0x10000.
    EXPECT_EQ(get32(list[0].bytes, 0), 2u);
    uint64_t address = reinterpret_cast<uintptr_t>(image);
    EXPECT_EQ(get64(list[1].bytes, 0), 0x10000u);
    EXPECT_EQ(get64(list[1].bytes, 8), address);
    EXPECT_EQ(get64(list[1].bytes, 16), 0x800u);
    EXPECT_EQ(get64(list[1].bytes, 24), address + 0x10000);
  }
}

TEST_F(OemSecure, PlatformProbeMarksThePlatform) {
  for (bool answers : {false, true}) {
    SCOPED_TRACE(answers);
    boot();
    retry(1);
    if (answers)
      answer(0x4C, 0);
    EXPECT_EQ(probe_->IsOemSecurePlatformCheck(0x1000), answers);
    // The probe also sets OemSecureFlash in the shared ROM state to the same answer.
    EXPECT_EQ(probe_->Rom->OemSecureFlash, answers);
    auto call = model().callsTo(0x4C).at(0);
    EXPECT_EQ(call.in[edi], 1u);
    auto list = reads(call);
    ASSERT_EQ(list.size(), 2u);
    // One piece, 0x1000 bytes at address 0: the probe sends a size but no data.
    EXPECT_EQ(get32(list[0].bytes, 0), 1u);
    EXPECT_EQ(get64(list[1].bytes, 0), 0x1000u);
    EXPECT_EQ(get64(list[1].bytes, 8), 0u);
  }
}

std::vector<uint8_t> condReply(const char *signature, uint32_t size, uint8_t result) {
  // 13 bytes: an 8-byte signature, a 32-bit size at 8 and the result byte at 12.
  std::vector<uint8_t> reply(13, 0);
  std::memcpy(reply.data(), signature, 8);
  put32(reply, 8, size);
  reply[12] = result;
  return reply;
}

TEST_F(CondData, RepliesAndRefusals) {
  struct Case {
    const char *name;
    std::vector<uint8_t> reply; // empty: the call keeps failing
    bool result, answered;
    uint8_t value;
  };
  // Traced: a firmware that keeps failing gives true but not answered, and value keeps 0xAA. A
  // wrong signature gives false, and so does a size of 12, which leaves out the result byte at 12.
  for (const Case &c : {
           Case{"Answer", condReply("$CHKCNDO", 13, 1), true, true, 1},
           Case{"NeverAnswers", {}, true, false, 0xAA},
           Case{"Signature", condReply("$CHKCNDX", 13, 1), false, false, 0xAA},
           Case{"NoResultByte", condReply("$CHKCNDO", 12, 1), false, false, 0xAA},
       }) {
    SCOPED_TRACE(c.name);
    boot();
    retry(2);
    if (c.reply.empty())
      fail(0x45, 0x01);
    else
      answer(0x45, 0, c.reply);
    UINT8 value = 0xAA;
    BOOLEAN answered = TRUE;
    const char version[] = "1.02A";
    EXPECT_EQ(probe_->SMI_CheckCondData(4, 1, 5, reinterpret_cast<const UINT8 *>(version), &value, &answered),
              c.result);
    EXPECT_EQ(answered != FALSE, c.answered);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(model().callsTo(0x45).size(), c.reply.empty() ? 2u : 1u);
  }
}

TEST_F(CondData, BadArgumentsMakeNoCall) {
  boot();
  std::vector<UINT8> data(257, 0x31);
  UINT8 value = 0;
  // Neither argument set reaches the firmware: no 45h call is made.
  EXPECT_FALSE(probe_->SMI_CheckCondData(4, 4, 1, data.data(), &value, nullptr));
  EXPECT_FALSE(probe_->SMI_CheckCondData(4, 1, 257, data.data(), &value, nullptr));
  EXPECT_TRUE(model().callsTo(0x45).empty());
}

TEST_F(CondData, TheRequestIsTheStructureAlone) {
  boot();
  UINT8 value = 0;
  const char version[] = "1.02A";
  EXPECT_TRUE(probe_->SMI_CheckCondData(4, 1, 5, reinterpret_cast<const UINT8 *>(version), &value, nullptr));
  auto call = model().callsTo(0x45).at(0);
  auto head = reads(call).at(0).bytes;
  EXPECT_EQ(std::string(head.begin(), head.begin() + 8), "$CHKCNDI");
  // The request's own size, 21 bytes, sits at offset 8 after the signature.
  EXPECT_EQ(get32(head, 8), 21u);
  EXPECT_EQ(head[12], 4);
  EXPECT_EQ(head[13], 1);
  EXPECT_EQ(head[14], 5);
  // The reply never reaches past the 21-byte structure.
  for (const auto &access : call.accesses) {
    if (access.write) {
      // Writes back stay inside the request structure.
      EXPECT_LE(access.length, 21u);
    }
  }
}

TEST_F(Wrapper, IdentifyFillsTheRecordButItsReservedByte) {
  boot();
  SMI_IDENTIFY_RECORD record;
  std::memset(&record, 0xA5, sizeof(record));
  // Filled whatever the verdict on the interface version; the packed members are read by value.
  probe_->SMI_IsSupport(&record);
  // Copied to locals first, because gtest binds its arguments by reference and packed members
  // cannot be bound.
  const uint8_t reserved = record.Reserved;
  const uint16_t customer = record.CustomerId;
  const uint32_t filterLength = record.FilterLength;
  const uint64_t filter = record.Filter;
  EXPECT_EQ(reserved, 0xA5) << "the caller's byte";
  EXPECT_EQ(customer, 0x1F19);
  EXPECT_EQ(filterLength, 0u);
  EXPECT_EQ(filter, 0u);
}

TEST_F(Wrapper, OemTextIntoThePlatformRecord) {
  boot();
  retry(1);
  std::vector<uint8_t> area(280, 0);
  std::memcpy(area.data(), "$BBO", 4);
  // 8 bytes of signature and length, plus 8 bytes of text.
  put32(area, 4, 8 + 8);
  std::memcpy(area.data() + 8, "OEM-TEXT", 8);
  // The area is placed at the address in ESI, not ECX.
  answer(0x46, 0, area, esi);
  EXPECT_TRUE(probe_->SMI_GetOem1InformationExtending());
  // The 8 ASCII bytes come back as UTF-16 in the platform record.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(probe_->SMI_GetCurrentPlatformRecord()->OemExtendedText)),
            u"OEM-TEXT");

  fail(0x46, 0x01);
  EXPECT_FALSE(probe_->SMI_GetOem1InformationExtending());
}

TEST_F(Wrapper, PlatformInformationFetchesTheOemTextOnlyForItsCustomer) {
  for (uint16_t customer : {0x1E4A, 0x1F19}) {
    SCOPED_TRACE(customer);
    boot();
    settings().CustomerId = customer;
    fail(0x46, 0x01); // a missing OEM text does not spoil the platform information
    EXPECT_TRUE(probe_->InitGetPlatformInfo());
    // Only 0x1E4A asks for the OEM text, and both customers get true.
    EXPECT_EQ(model().callsTo(0x46).empty(), customer != 0x1E4A);
  }
}

std::vector<uint8_t> meReply(uint32_t state, uint8_t percent) {
  // 13 bytes: "$MEO", the state at 4 and the percent at 12.
  std::vector<uint8_t> reply(13, 0);
  std::memcpy(reply.data(), "$MEO", 4);
  put32(reply, 4, state);
  reply[12] = percent;
  return reply;
}

TEST_F(Update32h, ChunksOfTheCommandBuffer) {
  // A 128 KiB command buffer leaves 131008 bytes of data per call.
  boot("size = 256K\nblocks = 4K*64\n", "0x20000");
  answer(0x32, 0, meReply(0, 0));
  // 0x20000 = 131072, less 64 bytes, gives 131008. Two full chunks plus 100 bytes make three
  // calls.
  const uint32_t size = 2 * 131008 + 100;
  uint8_t *data = guest(size, [](size_t at) { return static_cast<uint8_t>(at * 7); });
  EXPECT_TRUE(probe_->FuncSendQelsa32h(0, data, size));
  auto calls = model().callsTo(0x32);
  ASSERT_EQ(calls.size(), 3u);
  const uint32_t lengths[] = {131008, 131008, 100};
  for (size_t index = 0; index < 3; ++index) {
    EXPECT_EQ(calls[index].in[edi], lengths[index]);
    auto blocks = reads(calls[index]);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(std::string(blocks[0].bytes.begin(), blocks[0].bytes.begin() + 4), "$MEI");
    EXPECT_EQ(get32(blocks[0].bytes, 4), 64u);
    EXPECT_EQ(get32(blocks[0].bytes, 8), 0u);
    // Every call repeats the full size here, not its own chunk's length.
    EXPECT_EQ(get32(blocks[0].bytes, 12), size);
    EXPECT_EQ(blocks[1].length, lengths[index]);
    // Only the first 4096 bytes of each chunk are compared.
    EXPECT_EQ(0, std::memcmp(blocks[1].bytes.data(), data + index * 131008, std::min<size_t>(lengths[index], 4096)));
  }
}

TEST_F(Update32h, CommandBufferOfPartPagesCarriesWholePageChunks) {
  // 0x20010 bytes: the call takes whole pages, so a chunk is 0x20000 - 64 bytes.
  boot("size = 256K\nblocks = 4K*64\n", "0x20010");
  answer(0x32, 0, meReply(0, 0));
  // One full chunk of 131008 plus 500 gives two calls.
  const uint32_t size = 131008 + 500;
  uint8_t *data = guest(size, [](size_t at) { return static_cast<uint8_t>(at * 3); });
  EXPECT_TRUE(probe_->FuncSendQelsa32h(0, data, size));
  auto calls = model().callsTo(0x32);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].in[edi], 131008u);
  EXPECT_EQ(calls[1].in[edi], 500u);
  auto last = reads(calls[1]);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(0, std::memcmp(last[1].bytes.data(), data + 131008, 500));
}

TEST_F(Update32h, AFailingChunkStopsAndIsTheLastError) {
  boot("size = 256K\nblocks = 4K*64\n", "0x20000");
  retry(1);
  fail(0x32, 0x05);
  uint8_t *data = guest(200000, [](size_t) { return uint8_t{1}; });
  EXPECT_FALSE(probe_->FuncSendQelsa32h(0, data, 200000));
  // The first chunk fails and nothing more is sent.
  EXPECT_EQ(model().callsTo(0x32).size(), 1u);
  CHAR16 message[64] = {};
  EXPECT_TRUE(probe_->SMI_GetLastErrorText(message, 64, TRUE));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(message)), u"Error: QELSA 32h failed. (Ret: 0x05)");
  // After the read with TRUE, a read with FALSE finds no text.
  EXPECT_FALSE(probe_->SMI_GetLastErrorText(message, 64, FALSE));

  // An answer that is not "$MEO" is no success either.
  boot("size = 256K\nblocks = 4K*64\n", "0x20000");
  answer(0x32, 0);
  EXPECT_FALSE(probe_->FuncSendQelsa32h(0, data, 100));
}

TEST_F(Update32h, PercentageIsAskedAgainWhileTheUpdateRuns) {
  struct Case {
    uint32_t state;
    size_t calls;
  };
  // States 0x2001 and 0x2214 lead to three asks, and state 0 to one.
  for (const Case &c : {Case{0x2001, 3}, Case{0x2214, 3}, Case{0x0000, 1}}) {
    SCOPED_TRACE(c.state);
    boot();
    answer(0x32, 0, meReply(c.state, 40));
    uint64_t before = now();
    UINT8 percent = 0;
    EXPECT_TRUE(probe_->SMI_QueryUpdatePercentage(&percent));
    uint64_t elapsed = now() - before;
    EXPECT_EQ(percent, 40);
    auto calls = model().callsTo(0x32);
    ASSERT_EQ(calls.size(), c.calls);
    // The query is a 32h call with 1 at offset 8 and EDI 0, so it sends no data.
    EXPECT_EQ(get32(reads(calls[0]).at(0).bytes, 8), 1u);
    EXPECT_EQ(calls[0].in[edi], 0u);
    // Half a second between asks, none after the last.
    EXPECT_GE(elapsed, (c.calls - 1) * second / 2);
    EXPECT_LT(elapsed, (c.calls - 1) * second / 2 + second / 4);
  }
}

} // namespace
} // namespace wrapper_test
