// The processor maker's S3 save table that the setup page sets up at load:
// shared state in PCD tokens, the table header and boundary, the ready-to-
// lock notification and the close message at ReadyToBoot.
#include "SocSetupFixture.h"

#include "VirtualPlatform/Devices/I2c/PcdModel.h"

namespace kvo::test {
namespace {

// The close message must begin with these 16 bytes; tests compare them raw with memcmp against the
// start of each recorded SMM message.
const EFI_GUID closeMessageGuid = {0x5c4061f0, 0xd051, 0x4f43, {0xbc, 0x23, 0x5e, 0x5e, 0x89, 0xb3, 0xce, 0xc0}};
// Every debug line the page prints in these tests is expected at this level, and lines() fails the
// test on any other.
constexpr uint64_t debugLevel = 0x0004000000000000;

class S3SaveTable : public SocSetupTest {
protected:
  // Scans the machine's PCD devices for the one configured with this token number. It throws
  // logic_error when none matches, so a wrong number fails loudly instead of reading a default.
  vp::PcdEntry &token(uint64_t number) {
    for (auto *entry : fw_->machine().findDevices<vp::PcdEntry>())
      if (entry->config().token == number)
        return *entry;
    throw std::logic_error("no PCD token");
  }
  /// The platform's pre-allocated SMM communication buffer.
  uint64_t provideCommBuffer() {
    void *buffer = nullptr;
    EXPECT_EQ(fw_->allocatePool(EfiRuntimeServicesData, 64, &buffer), EFI_SUCCESS);
    // The 0xCC fill marks bytes that nothing has written, which lets the ReadyToBoot test show the
    // message stopped at 40 bytes.
    std::memset(buffer, 0xCC, 64);
    // Token 0x27001 carries the buffer address; every test here calls this before startSetup().
    token(0x27001).set(reinterpret_cast<uint64_t>(buffer));
    return reinterpret_cast<uint64_t>(buffer);
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    // Returns the debug text in print order, so tests can compare whole sequences or just the last
    // line.
    for (const auto &line : services().debugLines()) {
      EXPECT_EQ(line.level, debugLevel) << line.text;
      out.push_back(line.text);
    }
    return out;
  }
  // memcpy rather than a pointer cast reads the four bytes with no alignment assumption, in host
  // byte order; the address must point into live memory of the test process.
  static uint32_t u32(uint64_t address) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const void *>(address), 4);
    return v;
  }
};

TEST_F(S3SaveTable, TheFirstDriverCreatesThePrivateDataAndTheTable) {
  bootSetup();
  startSetup();
  // Token 0x27000 holds the private data address and 0x27002 the table address; both must be
  // nonzero once the page has started.
  uint64_t privateData = token(0x27000).value(), table = token(0x27002).value();
  ASSERT_NE(privateData, 0u);
  ASSERT_NE(table, 0u);
  // The header words are checked by offset: 0 holds the signature, 4 the value 1, 32 the buffer
  // size 0x4000 and 40 the first free offset, which is 48 on a fresh table.
  EXPECT_EQ(u32(table), 0x54335341u);
  EXPECT_EQ(u32(table + 4), 1u);
  EXPECT_EQ(u32(table + 32), 0x4000u);
  EXPECT_EQ(u32(table + 40), 48u);
  // The boundary marker sits exactly 0x4000 bytes past the table start.
  EXPECT_EQ(u32(table + 0x4000), 0x01558844u);
  uint64_t kept;
  // The private data keeps the table address at byte 8.
  std::memcpy(&kept, reinterpret_cast<const void *>(privateData + 8), 8);
  EXPECT_EQ(kept, table);
  EXPECT_EQ(lines(), (std::vector<std::string>{"KvoS3LibPrivateData allocation\n",
                                               "KvoS3LibTableHeader buffer size = 0x4000\n"}));
}

TEST_F(S3SaveTable, ALargerRequestedSizeKeepsTheBoundaryAt0x4000) {
  bootSetup();
  // The size is requested through token 0x27003 before the page starts; the debug line echoes
  // 0x9000 while the marker stays at 0x4000.
  token(0x27003).set(0x9000);
  startSetup();
  uint64_t table = token(0x27002).value();
  EXPECT_EQ(u32(table + 0x4000), 0x01558844u);
  EXPECT_EQ(lines().back(), "KvoS3LibTableHeader buffer size = 0x9000\n");
}

TEST_F(S3SaveTable, ReadyToBootClosesTheTableOnceWithTheSmmMessage) {
  bootSetup();
  uint64_t buffer = provideCommBuffer();
  startSetup();
  uint64_t privateData = token(0x27000).value(), table = token(0x27002).value();
  // A second image with the library finds the shared state and adds no events (the
  // page itself is refused: its device path is taken).
  EXPECT_EQ(startSetupStatus(), EFI_ALREADY_STARTED);
  // The token still holds the first table's address, so the refused second start allocated no
  // replacement.
  EXPECT_EQ(token(0x27002).value(), table);

  services().installReadyToLock(*fw_);
  // Byte 0 of the private data is the lock flag; it is checked once this empty firmware step has
  // run after the ready-to-lock install.
  inFirmware([] {});
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(privateData)[0], 1) << "locked";

  signalReadyToBoot();
  ASSERT_EQ(services().smmMessages().size(), 1u);
  const auto &message = services().smmMessages()[0];
  ASSERT_EQ(message.size(), 40u);
  EXPECT_EQ(0, std::memcmp(message.data(), &closeMessageGuid, 16));
  // After the GUID come three header words, read little-endian: 16 at offset 16, 0 at 20 and 1 at
  // 24.
  EXPECT_EQ(le(message, 16, 4), 16u);
  EXPECT_EQ(le(message, 20, 4), 0u);
  EXPECT_EQ(le(message, 24, 4), 1u);
  // Bytes 32..39 carry the private data address as two 32-bit little-endian halves, low half
  // first.
  EXPECT_EQ(le(message, 32, 4) | uint64_t{le(message, 36, 4)} << 32, privateData);
  // Byte 40 of the communication buffer still holds the 0xCC fill, so the 40-byte message wrote
  // nothing past its end.
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(buffer)[40], 0xCC) << "40 bytes, no more";
  // Byte 1 of the private data is the closed flag, set along with sending the message.
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(privateData)[1], 1) << "closed";
  EXPECT_EQ(lines().back(), "KvoS3SaveCloseTableCallBack\n");
}

TEST_F(S3SaveTable, CloseFailuresPostTheirAssertionCodes) {
  struct Case {
    const char *name;
    bool commBuffer;
    std::string services;
    uint32_t code;
  };
  // Each case boots afresh. Without the buffer token the close fails with one code; with the
  // buffer but SMM communication switched off it fails with the other. Neither case sends a
  // message.
  const Case cases[] = {{"no communication buffer", false, "", 0x000A0826},
                        {"no SMM communication", true, "smm_communication = no\n", 0x000A0840}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bootSetup(setupProfile(0x98, c.services));
    if (c.commBuffer)
      provideCommBuffer();
    startSetup();
    signalReadyToBoot();
    EXPECT_TRUE(services().smmMessages().empty());
    auto codes = portWrites(0x80);
    ASSERT_FALSE(codes.empty());
    // Only the last port 0x80 write is compared, as the pair (4, code).
    EXPECT_EQ(codes.back(), (std::pair<uint16_t, uint64_t>{4, c.code}));
  }
}

TEST_F(S3SaveTable, AClosedWindowIsReported) {
  // Changing this one profile value from 0xE0000021 to 0xE0000020 makes the first port 0x80 write
  // carry 0x000A0877 during startSetup, with no ReadyToBoot signalled.
  bootSetup(edit(setupProfile(), "value = 0xE0000021", "value = 0xE0000020"));
  startSetup();
  auto codes = portWrites(0x80);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), (std::pair<uint16_t, uint64_t>{4, 0x000A0877}));
}

// A board whose S3 tokens come from the platform model rather than [pcd] sections (as the README's board).
std::string modelTokensProfile(const std::string &services = "") {
  // Deleting the s3Tokens() text leaves the S3 tokens to the platform model, while `services`
  // still reaches setupProfile.
  return edit(setupProfile(0x98, services), s3Tokens(), "");
}

TEST_F(S3SaveTable, ThePlatformModelProvidesTheCommunicationBufferUnlessSwitchedOff) {
  const struct {
    const char *name;
    const char *services;
    size_t messages;
    uint32_t lastCode; // 0: no assertion
  } cases[] = {{"buffer provided", "", 1, 0}, {"comm_buffer = no", "comm_buffer = no\n", 0, 0x000A0826}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bootSetup(modelTokensProfile(c.services));
    startSetup();
    signalReadyToBoot();
    ASSERT_EQ(services().smmMessages().size(), c.messages);
    auto codes = portWrites(0x80);
    if (c.lastCode == 0) {
      const auto &message = services().smmMessages()[0];
      ASSERT_EQ(message.size(), 40u);
      EXPECT_EQ(0, std::memcmp(message.data(), &closeMessageGuid, 16));
      EXPECT_EQ(le(message, 24, 4), 1u);
      EXPECT_TRUE(codes.empty()) << "no assertion";
      size_t notes = 0;
      for (const auto &record : traced({vp::TraceKind::Note}))
        notes += record.note == "SMM communication: 40 bytes";
      EXPECT_EQ(notes, 1u);
    } else {
      ASSERT_FALSE(codes.empty());
      EXPECT_EQ(codes.back(), (std::pair<uint16_t, uint64_t>{4, c.lastCode}));
    }
  }
}

TEST_F(S3SaveTable, ClosingClearsTheTableToken) {
  bootSetup();
  provideCommBuffer();
  startSetup();
  ASSERT_NE(token(0x27002).value(), 0u);
  signalReadyToBoot();
  ASSERT_EQ(services().smmMessages().size(), 1u);
  EXPECT_EQ(token(0x27002).value(), 0u) << "no token left pointing at the freed table";
}

// The first free offset is read from the table: the end mark goes there only between the header and the
// boundary marker.
TEST_F(S3SaveTable, TheEndMarkStaysInsideTheTable) {
  const struct {
    uint32_t freeOffset;
    bool closes;
  } cases[] = {{48, true}, {0x3FFE, true}, {0x3FFF, false}, {0x4000, false}, {0xFFFFFFF0, false}, {10, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.freeOffset);
    bootSetup();
    provideCommBuffer();
    startSetup();
    uint64_t table = token(0x27002).value();
    // The first free offset at table+40 is overwritten after startSetup, so only the close step
    // sees the altered value.
    std::memcpy(reinterpret_cast<void *>(table + 40), &c.freeOffset, 4);
    signalReadyToBoot();
    EXPECT_EQ(services().smmMessages().size(), c.closes ? 1u : 0u);
    if (!c.closes) {
      EXPECT_EQ(u32(table + 0x4000), 0x01558844u) << "the boundary marker is intact";
      auto codes = portWrites(0x80);
      ASSERT_FALSE(codes.empty());
      // Every rejected offset sends no message, leaves the marker at 0x4000 intact and ends with
      // the (4, 0x000A0711) write to port 0x80.
      EXPECT_EQ(codes.back(), (std::pair<uint16_t, uint64_t>{4, 0x000A0711}));
    }
  }
}

} // namespace
} // namespace kvo::test
