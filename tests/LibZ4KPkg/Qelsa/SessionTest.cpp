// Bringing the interface up and down: the session set-up, the buffer modes,
// the security-level raise before sensitive functions and the re-lock.
// Guards against: fallback call pages that ignore their 4 GiB limit.
#include "QelsaFixture.h"

namespace qelsa_test {
namespace {

using Session = QelsaTest;
using Fault = vp::qelsa::FaultConfig;
using FaultKind = vp::qelsa::FaultKind;

// One expected outcome of QelsaInit on a platform set up by keys plus extra profile text.
struct InitCase {
  const char *label;
  Keys keys;
  std::string extra;
  UINT32 v2Result;                // InitQelsaCmdBufV2, as QelsaInit sees it
  UINT32 mode;                    // buffer mode afterwards
  std::vector<uint8_t> functions; // what the firmware was asked, in order
  const char *message;            // expected on the console, or nullptr
};

// Returns a copy of keys with the drop entries erased first and the changes applied after, so a
// key named in both ends up with the changed value.
Keys with(Keys keys, const std::map<std::string, std::string> &changes, std::initializer_list<const char *> drop = {}) {
  for (const auto *key : drop)
    keys.erase(key);
  for (const auto &[key, value] : changes)
    keys[key] = value;
  return keys;
}

TEST_F(Session, QelsaInitSettlesOnASessionOrABufferMode) {
  // Profile text for an ACPI table with signature QELS and two 32-bit fields at offsets 40 and 48,
  // used in the case where the command-buffer keys are dropped.
  const std::string qels = "[acpi.table]\nsignature = QELS\nu32.40 = 0x200000\nu32.48 = 0x0FA00000\n";
  const InitCase cases[] = {
      {"session", defaultKeys(), "", 0, QELSA_BUFFER_SESSION, {0x84, 0x82, 0x80, 0x80, 0x81, 0x83}, nullptr},
      {"no 84h: buffers from 83h",
       with(defaultKeys(), {{"session", "no"}}),
       "",
       QELSA_FUN_NOT_SUPPORTED,
       QELSA_BUFFER_RESERVED,
       {0x84, 0x83},
       nullptr},
      {"no 84h, no 83h: QELS table",
       with(defaultKeys(), {{"session", "no"}}, {"cmdbuf.address", "cmdbuf.size"}),
       qels,
       QELSA_FUN_NOT_SUPPORTED,
       QELSA_BUFFER_ACPI,
       {0x84, 0x83},
       nullptr},
      {"no 84h, no 83h, no QELS: pages",
       with(defaultKeys(), {{"session", "no"}}, {"cmdbuf.address", "cmdbuf.size"}),
       "",
       QELSA_FUN_NOT_SUPPORTED,
       QELSA_BUFFER_UNRESOLVED,
       {0x84, 0x83},
       nullptr},
      {"82h hands back a foreign token",
       with(defaultKeys(), {{"foreign_token", "0x12345678"}}),
       "",
       QELSA_LIB_SESSION_OPENED,
       QELSA_BUFFER_RESERVED,
       {0x84, 0x82, 0x80, 0x83},
       "Session already opened. Please close it first."},
      {"locked by another program",
       with(defaultKeys(), {{"locked", "yes"}}),
       "",
       QELSA_STATUS_LOCKED,
       QELSA_BUFFER_SESSION,
       {0x84, 0x82, 0x80, 0x80},
       nullptr},
  };
  // Each case boots afresh and QelsaInit returns 0 every time; only the buffer mode, the function
  // sequence and the console message differ between cases.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    boot(c.keys, c.extra);
    EXPECT_EQ(probe_->QelsaInit(), 0u);
    EXPECT_EQ(probe_->QelsaGetState()->BufferMode, c.mode);
    EXPECT_EQ(functions(), c.functions);
    EXPECT_TRUE(probe_->QelsaGetState()->Initialized);
    if (c.message != nullptr) {
      EXPECT_TRUE(consoleHas(c.message)) << console();
    }
    // The calls are cleared so that only what QelsaRelease asks for is compared.
    model().clearCalls();
    probe_->QelsaRelease();
    EXPECT_EQ(functions(), std::vector<uint8_t>{0x82}) << "release unlocks in every mode";
    EXPECT_FALSE(probe_->QelsaGetState()->Initialized);
  }
}

TEST_F(Session, TheSessionTokenTravelsInEbxAndFollowsTheFirmware) {
  boot();
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  UINT32 token = probe_->QelsaGetState()->SessionToken;
  // The token is not QELSA_SIGNATURE; it is the one the firmware model handed out.
  EXPECT_NE(token, QELSA_SIGNATURE);
  EXPECT_EQ(token, model().sessionToken());
  model().clearCalls();
  UINT8 count = 0, current = 0;
  ASSERT_EQ(probe_->Z4KGetBiosRomIdx(&count, &current), QELSA_SUCCESS);
  ASSERT_EQ(model().calls().size(), 1u);
  // in[1] is EBX on entry, and the call carries the current token there.
  EXPECT_EQ(model().calls()[0].in[1], token);
  // The firmware handed out the next token; the layer keeps it.
  EXPECT_EQ(probe_->QelsaGetState()->SessionToken, model().sessionToken());
  EXPECT_NE(model().sessionToken(), token);
  // The second call succeeding shows the layer sent the token the first call left behind.
  ASSERT_EQ(probe_->Z4KGetBiosRomIdx(&count, &current), QELSA_SUCCESS);
  EXPECT_EQ(model().calls()[1].out[0] & 0xFF, QELSA_SUCCESS);
}

TEST_F(Session, SensitiveFunctionsRaiseTheLevelFirst) {
  boot();
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  // 0x14 combines the 0x10 and 0x04 level bits, the two levels the raise below tries.
  EXPECT_EQ(probe_->QelsaGetState()->SupportedSecurityLevels, 0x14u);
  trace();
  // 10h is not sensitive: no level change.
  model().clearCalls();
  UINT8 buffer[QELSA_IDENTIFY_BUFFER_SIZE] = {};
  probe_->InputToolInformation(buffer);
  EXPECT_EQ(probe_->Z4KIsSupportQelsa(buffer, sizeof buffer, nullptr, nullptr, nullptr), QELSA_SUCCESS);
  EXPECT_EQ(functions(), std::vector<uint8_t>{0x10});

  // 15h is: 10h refused once, so the layer re-locks and tries 04h (40h and 08h are not offered).
  model().clearCalls();
  // The first 84h call fails with status 0x05, so the raise to 0x10 is refused once.
  model().addFault(Fault{FaultKind::Fail, 0x84, 1, 0x05, 0, 0, 1});
  UINT8 data[16] = {1, 2, 3};
  EXPECT_EQ(probe_->Z4KWriteBiosRomToAddrForceWrite(0xFFFF0000u, sizeof data, data, FALSE), QELSA_SUCCESS);
  // The sequence is 84h at level 0x10, 81h to re-lock after the refusal, 84h at level 0x04, and
  // then the 15h call itself.
  EXPECT_EQ(functions(), (std::vector<uint8_t>{0x84, 0x81, 0x84, 0x15}));
  auto calls = model().calls();
  // ECX (in[2]) holds the level each raise asks for.
  EXPECT_EQ(calls[0].in[2], 0x10u);
  EXPECT_EQ(calls[2].in[2], 0x04u);
  EXPECT_EQ(calls[3].securityLevel, 0x04u);
  EXPECT_EQ(calls[3].in[1], calls[2].out[1]) << "the call carries the token the raise left";
  EXPECT_TRUE(consoleHas("Raise to Security Level to 0x10 failed. Status = 0x05")) << console();
  EXPECT_TRUE(consoleHas("Raise Security Level to 0x04")) << console();
}

TEST_F(Session, WhenNoLevelCanBeRaisedTheCallIsStillMade) {
  boot(with(defaultKeys(), {{"levels", "0"}}));
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  trace();
  model().clearCalls();
  // With no level above none available, the raise returns QELSA_RAISE_NO_LEVEL without calling the
  // firmware.
  EXPECT_EQ(probe_->Z4KAuthSecurityRaise(0x15), QELSA_RAISE_NO_LEVEL);
  EXPECT_TRUE(functions().empty());
  UINT8 ec[4] = {1};
  // The EC write is still issued as 20h even though no raise happened.
  probe_->Z4KEcWrite(0, 0, ec, sizeof ec);
  EXPECT_EQ(functions(), std::vector<uint8_t>{0x20});
  EXPECT_TRUE(consoleHas("No Security Level Higher than QELSA_AUTH_NONE is available")) << console();
}

TEST_F(Session, OutsideASessionNothingIsRaised) {
  boot(with(defaultKeys(), {{"session", "no"}}));
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  model().clearCalls();
  UINT8 data[4] = {9};
  // Without a session no raise comes before 15h, and EBX carries QELSA_SIGNATURE in place of a
  // token.
  probe_->Z4KWriteBiosRomToAddrForceWrite(0xFFFF0000u, sizeof data, data, TRUE);
  EXPECT_EQ(functions(), std::vector<uint8_t>{0x15});
  EXPECT_EQ(model().calls()[0].in[1], QELSA_SIGNATURE);
  EXPECT_EQ(model().calls()[0].in[3] >> 16, 1u) << "forced write flag in EDX";
  // The low half of EDX holds 0xB2, beside the flag in the high half, which TRUE sets to 1.
  EXPECT_EQ(model().calls()[0].in[3] & 0xFFFF, 0xB2u);
}

TEST_F(Session, Status2BhInASessionRelocksAtOnce) {
  boot();
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  model().clearCalls();
  // The first 1Ch call answers with the re-lock status.
  model().addFault(Fault{FaultKind::Relock, 0x1C, 1, 0, 0, 0, 1});
  UINT32 flags = 0;
  EXPECT_EQ(probe_->Z4KGetATpInfo(&flags), QELSA_STATUS_RELOCK);
  // The re-lock status makes the layer call 81h at once, with QELSA_SIGNATURE in EBX, and it keeps
  // the token the firmware moves to.
  EXPECT_EQ(functions(), (std::vector<uint8_t>{0x1C, 0x81}));
  EXPECT_EQ(probe_->QelsaGetState()->SessionToken, model().sessionToken());
  EXPECT_EQ(model().calls()[1].in[1], QELSA_SIGNATURE);
}

TEST_F(Session, ImageBufferIsCarvedFromTheCommandBuffer) {
  boot();
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  UINT32 address = 0, length = 0;
  // 102400 bytes is 0x19000, so the image buffer starts that far into the command buffer and takes
  // the remainder.
  EXPECT_TRUE(probe_->Z4KGetImageBuffer(102400, &address, &length));
  EXPECT_EQ(address, commandBuffer + 0x19000);
  EXPECT_EQ(length, commandBufferSize - 0x19000);
  // Asked again with the same size: the same carve.
  EXPECT_TRUE(probe_->Z4KGetImageBuffer(102400, &address, &length));
  EXPECT_EQ(address, commandBuffer + 0x19000);
}

TEST_F(Session, ImageBufferOfZeroSizeIsTheReportedOneAndAnOversizedCarveFails) {
  boot();
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  UINT32 address = 0, length = 0;
  // Size 0 returns the reported image buffer, 0x200000 bytes long here.
  EXPECT_TRUE(probe_->Z4KGetImageBuffer(0, &address, &length));
  EXPECT_EQ(address, imageBuffer);
  EXPECT_EQ(length, 0x200000u);
  // A request larger than the whole command buffer fails and sets the length to 0.
  EXPECT_FALSE(probe_->Z4KGetImageBuffer(commandBufferSize + 1, &address, &length));
  EXPECT_EQ(length, 0u);
}

TEST_F(Session, FailedCommandBufferAllocationFallsBackToPages) {
  // RAM above 4 GiB: fallback pages that ignored the limit would land there.
  boot(with(defaultKeys(), {{"session", "no"}}), "[qelsa.fault]\nkind = no_cmdbuf\nstatus = 0x0E\n" + ramAbove4GiB);
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  // With no session and a failed command-buffer allocation the mode stays unresolved, and the call
  // below has to get pages of its own.
  EXPECT_EQ(probe_->QelsaGetState()->BufferMode, QELSA_BUFFER_UNRESOLVED);
  model().clearCalls();
  std::vector<uint64_t> freed;
  // Every address freed during the dump is recorded, and the watcher is removed right after.
  firmware().machine().memory().watchFrees([&](uint64_t address, auto) { freed.push_back(address); });
  UINT8 out[64] = {};
  EXPECT_EQ(probe_->Z4KDumpBiosRomFromAddr(0xFFFFFFC0u, sizeof out, out), QELSA_SUCCESS);
  firmware().machine().memory().watchFrees(nullptr);
  ASSERT_EQ(model().calls().size(), 1u);
  // in[4] carries the buffer address the firmware receives, and it is not the command buffer.
  EXPECT_NE(model().calls()[0].in[4], commandBuffer);
  // The firmware got the whole address of the call's own pages, which lie below 4 GiB.
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_LT(freed[0], 0x100000000ull);
  EXPECT_EQ(model().calls()[0].in[4], freed[0]);
  EXPECT_TRUE(firmware().leaks().empty()) << "the call's pages are freed";
}

} // namespace
} // namespace qelsa_test
