// The trigger, the parameter-buffer mirror and the call-data memory.
// Guards against: call-data pages that ignore their 4 GiB limit.
#include "QelsaFixture.h"

namespace qelsa_test {
namespace {

using CallMechanism = QelsaTest;

Keys withParam(Keys keys, const std::map<std::string, std::string> &more = {}) {
  keys["param.address"] = "0x0FE00000";
  for (const auto &[key, value] : more)
    keys[key] = value;
  return keys;
}

TEST_F(CallMechanism, TriggerPutsThePortInDxAndKeepsTheHighHalf) {
  boot(defaultKeys(), "[qelsa.reply]\nfunction = 0x77\nstatus = 0\necx = 0xCAFE\nedi = 0x1234\n");
  QelsaRegisters registers = {0x77EF, QELSA_SIGNATURE, 1, 0xABCD0000u, 3, 4};
  probe_->QelsaTrigger(&registers);
  ASSERT_EQ(model().calls().size(), 1u);
  const auto &in = model().calls()[0].in;
  EXPECT_EQ(in[3], 0xABCD00B2u);
  EXPECT_EQ(in[2], 1u);
  EXPECT_EQ(registers.Eax & 0xFF, 0u);
  EXPECT_EQ(registers.Ecx, 0xCAFEu);
  EXPECT_EQ(registers.Edi, 0x1234u);
  // The machine trace has the SMI with its registers.
  auto text = firmware().machine().trace().text();
  EXPECT_NE(text.find("smi  in eax=0x000077ef"), std::string::npos) << text;
  EXPECT_NE(text.find("qelsa 77h al=0x00"), std::string::npos) << text;
}

TEST_F(CallMechanism, UnknownFunctionComesBackUnchanged) {
  boot();
  QelsaRegisters registers = {0x99EF, QELSA_SIGNATURE, 7, 0, 8, 9};
  probe_->QelsaCall(&registers);
  EXPECT_EQ(registers.Eax, 0x99EFu);
  EXPECT_EQ(registers.Ecx, 7u);
}

TEST_F(CallMechanism, ParameterBlockCarriesTheRegistersBothWays) {
  // With param.only the firmware answers in the block alone: only a layer that
  // reads the block back sees the answer.
  boot(withParam(defaultKeys(), {{"param.only", "yes"}}));
  EXPECT_EQ(probe_->Z4KGetParamBufferPtr(), paramBlock);
  EXPECT_EQ(probe_->QelsaInit(), 0u);
  EXPECT_EQ(probe_->QelsaGetState()->BufferMode, QELSA_BUFFER_SESSION);
  EXPECT_EQ(probe_->QelsaGetState()->ParamPresence, QelsaParamPresent);
  for (const auto &call : model().calls())
    EXPECT_TRUE(call.viaParamBlock) << std::hex << int(call.function);
  EXPECT_EQ(*at<uint32_t>(paramBlock), QELSA_PARAM_BLOCK_SIZE);
  UINT8 count = 0, current = 0;
  EXPECT_EQ(probe_->Z4KGetBiosRomIdx(&count, &current), QELSA_SUCCESS);
  EXPECT_EQ(count, 1);
}

TEST_F(CallMechanism, ShortParameterVariableMeansNoBufferForTheWholeRun) {
  boot(withParam(defaultKeys(), {{"param.variable_size", "4"}}));
  trace();
  EXPECT_EQ(probe_->QelsaInit(), 0u);
  UINT32 flags = 0;
  probe_->Z4KGetATpInfo(&flags);
  EXPECT_EQ(probe_->QelsaGetState()->ParamPresence, QelsaParamAbsent);
  for (const auto &call : model().calls())
    EXPECT_FALSE(call.viaParamBlock);
  const std::string message = "Length of buffer is not enough of memory pointer";
  auto text = console();
  auto first = text.find(message);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(message, first + 1), std::string::npos) << "decided once";
}

TEST_F(CallMechanism, MissingParameterVariableIsReported) {
  boot();
  trace();
  EXPECT_EQ(probe_->Z4KGetParamBufferPtr(), 0u);
  EXPECT_TRUE(consoleHas("Read variable QelsaParamBuffer failed")) << console();
}

TEST_F(CallMechanism, CallDataUsesTheCommandBufferAndRefusesOversizedRequests) {
  boot(defaultKeys());
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  trace();
  model().clearCalls();
  std::vector<UINT8> out(0x1000);
  EXPECT_EQ(probe_->Z4KDumpBiosRomFromAddr(0xFF000000u, 0x1000, out.data()), QELSA_SUCCESS);
  ASSERT_EQ(model().calls().size(), 1u);
  EXPECT_EQ(model().calls()[0].in[4], commandBuffer);

  model().clearCalls();
  std::vector<UINT8> big(commandBufferSize + 1);
  EXPECT_EQ(probe_->Z4KDumpBiosRomFromAddr(0xFF000000u, static_cast<UINT32>(big.size()), big.data()),
            QELSA_LIB_OUT_OF_MEMORY);
  EXPECT_TRUE(model().calls().empty());
  EXPECT_TRUE(consoleHas("FAIL!! Command buffer(0xFA00000, 0x200000), Image buffer(0xFC00000, 0x200000), but "
                         "Reuqired(0x201000)"))
      << console();
}

TEST_F(CallMechanism, PagesAreAllocatedBelow4GiBZeroedAndFreed) {
  boot(defaultKeys());
  PhyMemRecord record = {};
  UINT64 address = 0xFFFFFFFF;
  ASSERT_EQ(probe_->AllocatePhyMem(AllocateMaxAddress, 2, &address, &record), EFI_SUCCESS);
  // Before QelsaInit the layer asks 83h itself: a command buffer is handed out whole.
  EXPECT_EQ(address, commandBuffer);
  EXPECT_EQ(record.Mode, QELSA_BUFFER_RESERVED);
  probe_->FreeMem(&record);
  EXPECT_EQ(record.Address, 0u);

  // RAM above 4 GiB: pages that ignored the limit would land there.
  boot(Keys{{"session", "no"}}, ramAbove4GiB);
  record = {};
  address = 0xFFFFFFFF;
  ASSERT_EQ(probe_->AllocatePhyMem(AllocateMaxAddress, 2, &address, &record), EFI_SUCCESS);
  EXPECT_EQ(record.Mode, QELSA_BUFFER_ALLOCATED);
  EXPECT_LT(address + 2 * 4096, 0x100000000ull);
  auto *bytes = firmware().machine().memory().at(address, 8192);
  EXPECT_TRUE(std::all_of(bytes, bytes + 8192, [](uint8_t b) { return b == 0; }));
  probe_->FreeMem(&record);
  EXPECT_EQ(record.Address, 0u);
  EXPECT_EQ(record.Pages, 0u);
  EXPECT_TRUE(firmware().leaks().empty());
}

TEST(CallMechanismProfile, ReportedCommandBufferThatFitsBelow4GiBIsAProfileError) {
  // Nothing is mapped at the reported address, so the profile must place that buffer where
  // the caller refuses it; one that fits would be taken and written to.
  struct Case {
    const char *reported;
    const char *size;
    bool refused;
  };
  const Case cases[] = {
      {"0xFFE00000", "2M", true},    // ends exactly at 4 GiB: usable
      {"0x80000000", "2M", true},    // well below
      {"0xFFE00001", "2M", false},   // one byte past 4 GiB
      {"0xFFFF0000", "2M", false},   // the placement the call tests use
      {"0xFFFFF000", nullptr, true}, // no size: nothing reaches past 4 GiB
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reported);
    Keys keys = defaultKeys();
    keys["cmdbuf.reported"] = c.reported;
    if (c.size == nullptr) {
      keys.erase("cmdbuf.address");
      keys.erase("cmdbuf.size");
    }
    std::string problem;
    try {
      vp::Platform platform(vp::loadPlatformProfileText("qelsa-test", qelsaSection(keys)));
      platform.boot();
    } catch (const vp::ProfileError &error) {
      EXPECT_EQ(error.key(), "cmdbuf.reported");
      problem = error.problem();
    }
    EXPECT_EQ(problem.find("must reach past 4 GiB") != std::string::npos, c.refused) << problem;
  }
}

TEST_F(CallMechanism, CommandBufferReachingPast4GiBIsNotUsed) {
  // The firmware reports a command buffer whose last byte would lie past 4 GiB (nothing is
  // mapped there): call data comes from pages below 4 GiB.
  for (const char *session : {"yes", "no"}) {
    SCOPED_TRACE(session);
    Keys keys = defaultKeys();
    keys["cmdbuf.reported"] = "0xFFFF0000";
    keys["session"] = session;
    boot(keys);
    trace();
    ASSERT_EQ(probe_->QelsaInit(), 0u);
    EXPECT_TRUE(consoleHas("Command buffer(0xFFFF0000, 0x200000) past 4 GiB, not used")) << console();
    UINT8 rom[64] = {}, privateMap[64] = {};
    EXPECT_EQ(probe_->Z4KGetPlatformRomMap(rom, sizeof rom, privateMap, sizeof privateMap), QELSA_SUCCESS);
    auto call = model().callsTo(0x12).back();
    EXPECT_NE(call.in[4], 0xFFFF0000u);
    EXPECT_LE(uint64_t{call.in[5]} + sizeof privateMap, 0x100000000ull);
    // Nothing is carved from the refused buffer: the image buffer is the one 83h reported.
    UINT32 address = 0, length = 0;
    EXPECT_TRUE(probe_->Z4KGetImageBuffer(102400, &address, &length));
    EXPECT_EQ(address, imageBuffer);
    EXPECT_TRUE(firmware().leaks().empty());
  }
}

} // namespace
} // namespace qelsa_test
