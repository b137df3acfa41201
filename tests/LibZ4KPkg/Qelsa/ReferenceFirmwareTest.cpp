// The reference firmware's flash part and services, driven through the call
// layer: reads, writes with erase, unchanged and forced writes, locked
// regions and injected faults, several ROMs, hook points and completion, and
// contents that outlive a reset.
#include "QelsaFixture.h"

#include <algorithm>
#include <cstring>

namespace qelsa_test {
namespace {

using ReferenceFirmware = QelsaTest;
using Fault = vp::qelsa::FaultConfig;
using FaultKind = vp::qelsa::FaultKind;
// Base of a 16 MiB part that ends at 4 GiB: 0xFF000000 + 0x1000000 = 0x100000000. An address minus
// romBase is the offset into part.contents(), as the check after the first dump relies on.
constexpr UINT32 romBase = 0xFF000000u;

// The default keys with the session turned off. Every test here boots this way and expects
// QelsaInit to return 0.
Keys noSession() {
  Keys keys = defaultKeys();
  keys["session"] = "no";
  return keys;
}

// The first write only clears bits and needs no erase; the second sets bits again and costs one
// whole-block erase.
TEST_F(ReferenceFirmware, ReadReturnsThePartAndWriteErasesAndPrograms) {
  bootText(qelsaSection(noSession()) + "[qelsa.flash]\nsize = 16M\n");
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  auto &part = model().flash();
  std::vector<UINT8> read(0x2000);
  ASSERT_EQ(probe_->Z4KDumpBiosRomFromAddr(romBase + 0x10000, 0x2000, read.data()), QELSA_SUCCESS);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), part.contents().begin() + 0x10000));
  EXPECT_EQ(part.counters().bytesRead, 0x2000u);

  std::vector<UINT8> data(0x100, 0x00); // only clears bits: no erase needed
  ASSERT_EQ(probe_->Z4KWriteBiosRomToAddrForceWrite(romBase + 0x10000, 0x100, data.data(), FALSE), QELSA_SUCCESS);
  // 0x00 can be programmed over any content, so no block is erased.
  EXPECT_EQ(part.counters().blockErases, 0u);
  std::fill(data.begin(), data.end(), 0xC3); // sets bits again: one 64 KiB erase, the rest of the block kept
  // Snapshot of the rest of the 64 KiB block (0x10100 up to 0x20000), to prove the erase put back
  // what the write did not cover.
  std::vector<uint8_t> before(part.contents().begin() + 0x10100, part.contents().begin() + 0x20000);
  uint64_t start = firmware().machine().clock().now();
  ASSERT_EQ(probe_->Z4KWriteBiosRomToAddrForceWrite(romBase + 0x10000, 0x100, data.data(), FALSE), QELSA_SUCCESS);
  EXPECT_EQ(part.counters().blockErases, 1u);
  EXPECT_EQ(part.counters().bytesErased, 0x10000u);
  // 0x100 bytes from each of the two writes so far: 0x100 + 0x100 = 0x200.
  EXPECT_EQ(part.counters().bytesWritten, 0x200u);
  EXPECT_TRUE(std::all_of(part.contents().begin() + 0x10000, part.contents().begin() + 0x10100,
                          [](uint8_t b) { return b == 0xC3; }));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), part.contents().begin() + 0x10100));
  // The erase advances the machine's virtual clock, so elapsed time can be checked without real
  // waiting.
  EXPECT_GE(firmware().machine().clock().now() - start, 30'000'000u) << "erase time on the virtual clock";

  // The same bytes again: 29h unless forced.
  EXPECT_EQ(probe_->Z4KWriteBiosRomToAddrForceWrite(romBase + 0x10000, 0x100, data.data(), FALSE), 0x29u);
  EXPECT_EQ(probe_->Z4KWriteBiosRomToAddrForceWrite(romBase + 0x10000, 0x100, data.data(), TRUE), QELSA_SUCCESS);
  // Four write calls were made; the count of 3 expects the unforced identical write that returned
  // 29h not to be counted.
  EXPECT_EQ(part.counters().writes, 3u);
}

// Runs twice. The untraced boot lists trace kinds without smi, and then the call log keeps the
// access but none of its bytes.
TEST_F(ReferenceFirmware, CallLogKeepsGuestMemoryOnlyWhileSmisAreTraced) {
  for (bool traced : {true, false}) {
    SCOPED_TRACE(traced ? "smi traced" : "smi not traced");
    bootText(qelsaSection(noSession()) + "[qelsa.flash]\nsize = 16M\n" +
             (traced ? "" : "[trace]\nkinds = io mmio pci msr note\n"));
    ASSERT_EQ(probe_->QelsaInit(), 0u);
    // Drops the calls QelsaInit made, so the log below holds only those of the dump.
    model().clearCalls();
    std::vector<UINT8> read(0x3000);
    ASSERT_EQ(probe_->Z4KDumpBiosRomFromAddr(romBase + 0x20000, 0x3000, read.data()), QELSA_SUCCESS);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), model().flash().contents().begin() + 0x20000));
    auto calls = model().callsTo(0x14);
    ASSERT_EQ(calls.size(), 1u);
    // A single 14h call serves the whole 0x3000 bytes and records one guest write of that length
    // at the address in its fifth input register.
    ASSERT_EQ(calls[0].accesses.size(), 1u);
    const auto &access = calls[0].accesses[0];
    EXPECT_TRUE(access.write);
    EXPECT_EQ(access.address, calls[0].in[4]); // ESI: the call's block
    EXPECT_EQ(access.length, 0x3000u);
    // When traced, only the first keptBytes bytes are kept, and they must equal the start of what
    // the layer returned.
    if (traced)
      EXPECT_TRUE(std::equal(access.bytes.begin(), access.bytes.end(), read.begin()) &&
                  access.bytes.size() == vp::qelsa::GuestAccess::keptBytes);
    else
      EXPECT_TRUE(access.bytes.empty());
  }
}

// One read starts below the window. The other starts at 0xFFFFFFF8 with 16 bytes, running past 4
// GiB. The write path reports 0x01 here, not QELSA_LIB_FAILURE.
TEST_F(ReferenceFirmware, OutsideTheRomWindowIsRefused) {
  boot(noSession());
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  UINT8 data[16] = {};
  EXPECT_EQ(probe_->Z4KDumpBiosRomFromAddr(romBase - 16, 16, data), QELSA_LIB_FAILURE);
  EXPECT_EQ(probe_->Z4KDumpBiosRomFromAddr(0xFFFFFFF8u, 16, data), QELSA_LIB_FAILURE);
  EXPECT_EQ(probe_->Z4KWriteBiosRomToAddrForceWrite(romBase - 16, 16, data, TRUE), 0x01u);
}

// One injected fault and what it should do to a 0x100-byte read and a forced 0x42 write at
// 0xFF020000, part offset 0x20000.
struct FaultCase {
  const char *label;
  std::string fault;
  UINT32 readResult, writeResult;
  bool writeLands;
  bool readFlipped;
};

// Each case boots a platform with a single [qelsa.fault] section, so no fault carries over from
// one case into the next.
TEST_F(ReferenceFirmware, InjectedFaults) {
  const FaultCase cases[] = {
      {"locked region", "kind = lock\naddress = 0xFF020000\nsize = 0x1000\n", QELSA_LIB_READ_FAILED, 0x2A, false,
       false},
      {"silent write", "kind = silent_write\n", QELSA_SUCCESS, QELSA_SUCCESS, false, false},
      {"flipped bits", "kind = flip_bits\naddress = 0xFF020010\nsize = 1\nmask = 0x80\n", QELSA_SUCCESS, QELSA_SUCCESS,
       true, true},
      {"read fails twice", "kind = fail\nfunction = 0x14\ncount = 2\nstatus = 0x07\n", QELSA_LIB_FAILURE, QELSA_SUCCESS,
       true, false},
      {"write not supported", "kind = unsupported\nfunction = 0x15\n", QELSA_SUCCESS, QELSA_FUN_NOT_SUPPORTED, false,
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    boot(noSession(), "[qelsa.fault]\n" + c.fault);
    ASSERT_EQ(probe_->QelsaInit(), 0u);
    auto &part = model().flash();
    std::vector<UINT8> read(0x100);
    EXPECT_EQ(probe_->Z4KDumpBiosRomFromAddr(0xFF020000u, 0x100, read.data()), c.readResult);
    if (c.readResult == QELSA_SUCCESS) {
      // 0xFF020010 is byte 0x10 of the read. Comparing it with the part's stored byte shows
      // whether the flip touched the returned data and not the part.
      EXPECT_EQ(read[0x10] != part.contents()[0x20010], c.readFlipped);
    }
    std::vector<UINT8> data(0x100, 0x42);
    EXPECT_EQ(probe_->Z4KWriteBiosRomToAddrForceWrite(0xFF020000u, 0x100, data.data(), TRUE), c.writeResult);
    // writeLands is judged by the first written byte alone.
    EXPECT_EQ(part.contents()[0x20000] == 0x42, c.writeLands);
  }
}

// The fault makes the first two 13h calls return status 0x44 and serves the third. A count of 3
// shows that each attempt reached the model.
TEST_F(ReferenceFirmware, FailNTimesThenServe) {
  boot(noSession(), "[qelsa.fault]\nkind = fail\nfunction = 0x13\ncount = 2\nstatus = 0x44\n");
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  UINT8 info[72], map[256];
  EXPECT_EQ(probe_->Z4KGetBiosRomInfo(0, info, map, 256), 0x44u);
  EXPECT_EQ(probe_->Z4KGetBiosRomInfo(0, info, map, 256), 0x44u);
  EXPECT_EQ(probe_->Z4KGetBiosRomInfo(0, info, map, 256), QELSA_SUCCESS);
  EXPECT_EQ(model().callCount(0x13), 3u);
}

// A 1 MiB part sits at 0xFFF00000, 4 GiB minus 1 MiB, with three ROMs behind it, and index 1
// current at boot.
TEST_F(ReferenceFirmware, SeveralRomsBehindTheRomIndex) {
  bootText(qelsaSection(noSession()) + "[qelsa.flash]\nsize = 1M\nroms = 3\nrom.current = 1\n");
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  UINT8 count = 0, current = 0;
  ASSERT_EQ(probe_->Z4KGetBiosRomIdx(&count, &current), QELSA_SUCCESS);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(model().calls().back().in[2], 0u);
  UINT8 first[16], second[16];
  ASSERT_EQ(probe_->Z4KDumpBiosRomFromAddr(0xFFF00000u, 16, first), QELSA_SUCCESS);
  ASSERT_EQ(probe_->Z4KSetBiosRomIdx(2), QELSA_SUCCESS);
  // The set call carries index 2 with bit 7 set (0x82), while the get call before it carried 0.
  EXPECT_EQ(model().calls().back().in[2], 0x82u);
  ASSERT_EQ(probe_->Z4KDumpBiosRomFromAddr(0xFFF00000u, 16, second), QELSA_SUCCESS);
  EXPECT_NE(std::memcmp(first, second, 16), 0);
  EXPECT_EQ(std::memcmp(second, model().flash(2).contents().data(), 16), 0);
  // With 3 ROMs the valid indexes are 0 to 2, so 3 is refused with 0x01.
  EXPECT_EQ(probe_->Z4KSetBiosRomIdx(3), 0x01u);
}

// The private list holds entries of a 4-byte start and a 4-byte size, ended by 0xFF at byte 8. The
// protected list has a type byte first, so start is at 1, size at 5 and its 0xFF at 9.
TEST_F(ReferenceFirmware, PlatformRomMapListsProtectedAndPrivateRegions) {
  boot(noSession(), "[qelsa.region]\ntype = 0\nstart = 0xFFFF0000\nsize = 64K\n"
                    "[qelsa.region]\ntype = 0xFE\nstart = 0xFF000000\nsize = 4K\nprivate = yes\n");
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  std::vector<UINT8> privateList(2304), protectedList(2304);
  ASSERT_EQ(probe_->Z4KGetPlatformRomMap(privateList.data(), 2304, protectedList.data(), 2304), QELSA_SUCCESS);
  uint32_t start = 0, size = 0;
  std::memcpy(&start, privateList.data(), 4);
  std::memcpy(&size, privateList.data() + 4, 4);
  EXPECT_EQ(start, 0xFF000000u);
  EXPECT_EQ(size, 0x1000u);
  EXPECT_EQ(privateList[8], 0xFF);
  EXPECT_EQ(protectedList[0], 0);
  std::memcpy(&start, protectedList.data() + 1, 4);
  std::memcpy(&size, protectedList.data() + 5, 4);
  EXPECT_EQ(start, 0xFFFF0000u);
  EXPECT_EQ(size, 0x10000u);
  EXPECT_EQ(protectedList[9], 0xFF);
}

TEST_F(ReferenceFirmware, HookPointsAndCompletionAreRecorded) {
  boot(noSession());
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  EXPECT_EQ(probe_->Z4KNotifyHookPoint(1), QELSA_SUCCESS);
  EXPECT_EQ(probe_->Z4KNotifyHookPoint(4), QELSA_SUCCESS);
  // Hook points are kept in the order they were notified.
  EXPECT_EQ(model().hookPoints(), (std::vector<uint32_t>{1, 4}));
  UINT8 record[13] = {'$', 'F', 'I', 'N', 'I', 'S', 'H', 'I', 13, 0, 0, 0, 2};
  // The record's last byte, 2, comes back as the completion's hint, next to the flag 1 and the
  // action 2 passed as arguments.
  EXPECT_EQ(probe_->Z4KFlashComplete(1, 2, record), QELSA_SUCCESS);
  ASSERT_EQ(model().completions().size(), 1u);
  EXPECT_EQ(model().completions()[0].flag, 1);
  EXPECT_EQ(model().completions()[0].action, 2);
  EXPECT_EQ(model().completions()[0].hint, 2);
  record[0] = 'X';
  // Only the first byte of the record's signature is changed, yet the layer refuses it.
  EXPECT_EQ(probe_->Z4KFlashComplete(0, 0, record), QELSA_LIB_FAILURE);

  Keys keys = noSession();
  keys["hooks"] = "no";
  boot(keys);
  EXPECT_EQ(probe_->Z4KNotifyHookPoint(1), QELSA_FUN_NOT_SUPPORTED);
}

// reboot keeps the platform, so the written bytes survive while RAM, the call layer and the
// per-boot counters start over.
TEST_F(ReferenceFirmware, FlashContentsSurviveAReset) {
  boot(noSession());
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  UINT8 data[4] = {0, 0, 0, 0};
  ASSERT_EQ(probe_->Z4KWriteBiosRomToAddrForceWrite(romBase, 4, data, FALSE), QELSA_SUCCESS);
  // A new boot of the same platform: RAM and the call layer start over, the part does not.
  reboot();
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  UINT8 read[4] = {1, 1, 1, 1};
  ASSERT_EQ(probe_->Z4KDumpBiosRomFromAddr(romBase, 4, read), QELSA_SUCCESS);
  EXPECT_EQ(std::memcmp(read, data, 4), 0);
  EXPECT_EQ(model().flashCounters().bytesWritten, 0u) << "counters are per boot";
}

/// A version data table as a firmware image carries it: signature, date and time, then the two "$" fields.
std::vector<uint8_t> versionTable(const std::string &version, const std::string &model, char mark = '$') {
  // Header of 13 bytes: "$BVDT$", three zero bytes, "$", three more zeros. Then a 25-byte version
  // field and a 26-byte model field, each starting with mark, and "$ENDOFBVDT", for 74 bytes in
  // all. resize cuts a text that is too long and pads a short one with zeros.
  std::string table = std::string("$BVDT$") + std::string(3, '\0') + "$" + std::string(3, '\0');
  auto field = [&](const std::string &text, size_t width) {
    std::string out = mark + text;
    out.resize(width, '\0');
    return out;
  };
  table += field(version, 25) + field(model, 26) + "$ENDOFBVDT";
  return {table.begin(), table.end()};
}

/// Model and version of an 11h reply (UTF-16 texts at 0 and 64).
std::pair<std::string, std::string> reportedIdentity(QELSA_PROBE_PROTOCOL &probe) {
  // Takes the low byte of each UTF-16 unit up to the first zero byte. The model starts at byte 0
  // and the version at 64, and the pair is returned in that order.
  std::vector<uint8_t> area(320), ext(256);
  UINT8 flags = 0;
  UINT32 extra = 0;
  EXPECT_EQ(probe.Z4KGetPlatformInfoFFT(area.data(), ext.data(), &flags, &extra), QELSA_SUCCESS);
  auto text = [&](size_t at) {
    std::string out;
    for (size_t i = at; i + 1 < area.size() && area[i] != 0; i += 2)
      out.push_back(static_cast<char>(area[i]));
    return out;
  };
  return {text(0), text(64)};
}

// The identity reported after the next boot comes from a table found in the part, or from the
// profile when the table's fields lack their mark or the table is cut short.
TEST_F(ReferenceFirmware, ReportsTheIdentityOfTheTableInItsFlashFromTheNextBoot) {
  struct Case {
    const char *name;
    std::vector<uint8_t> table;
    uint64_t offset; // in the part
    std::pair<std::string, std::string> nextBoot;
  };
  const std::pair<std::string, std::string> profile{"KVO-DT1", "KVO.DT1.0102"};
  const Case cases[] = {
      {"table in the BIOS region", versionTable("KVO.DT1.0103", "KVO-DT1"), 0x800000, {"KVO-DT1", "KVO.DT1.0103"}},
      {"another board's table", versionTable("X.2", "KVO-NB9"), 0x10, {"KVO-NB9", "X.2"}},
      {"fields without their mark", versionTable("KVO.DT1.0103", "KVO-DT1", '#'), 0x800000, profile},
      {"table cut by the end of the part", versionTable("KVO.DT1.0103", "KVO-DT1"), 0x1000000 - 40, profile},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    boot(noSession());
    auto part = model().flash().contents();
    std::fill(part.begin(), part.end(), uint8_t{0xFF});
    // The last case starts 40 bytes before the end of the 16 MiB part, so only 40 of the 74 bytes
    // are copied.
    size_t length = std::min<size_t>(c.table.size(), part.size() - c.offset);
    std::copy_n(c.table.begin(), length, part.begin() + static_cast<std::ptrdiff_t>(c.offset));
    ASSERT_EQ(probe_->QelsaInit(), 0u);
    EXPECT_EQ(reportedIdentity(*probe_), profile) << "the running firmware keeps what it booted with";
    reboot();
    ASSERT_EQ(probe_->QelsaInit(), 0u);
    EXPECT_EQ(reportedIdentity(*probe_), c.nextBoot);
  }
}

// describe prints the register values and a hex start of each block the model wrote. The machine
// trace must contain the same line.
TEST_F(ReferenceFirmware, TraceShowsRegistersAndBlocks) {
  boot(noSession());
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  UINT8 info[72], map[256];
  ASSERT_EQ(probe_->Z4KGetBiosRomInfo(0, info, map, 256), QELSA_SUCCESS);
  auto call = model().callsTo(0x13).back();
  auto line = vp::qelsa::QelsaFirmware::describe(call);
  EXPECT_NE(line.find("qelsa 13h al=0x00"), std::string::npos) << line;
  EXPECT_NE(line.find("wrote 0x0fa00000+72: 08 00 00"), std::string::npos) << line;
  EXPECT_NE(line.find("wrote 0x0fa00048+120: 00 01 00 01 ff ff"), std::string::npos) << line;
  auto text = firmware().machine().trace().text();
  EXPECT_NE(text.find(line), std::string::npos);
}

} // namespace
} // namespace qelsa_test
