// Completion of a run: the action and hint handed to the firmware with the
// flash complete call, the OEM/ODM notification, and their failures.
#include <cstring>
#include <functional>

#include "FlashFixture.h"

namespace flash_write_test {
namespace {

class CompletionTest : public FlashTest {};

// abort is passed to SMI_FlashComplete, set changes the probe's state, and the last three fields
// are the expected values in the recorded completion.
struct ActionCase {
  const char *label;
  uint8_t abort;
  std::function<void(FLASH_PROBE_PROTOCOL &)> set;
  uint8_t action;
  uint8_t flag; // clear CMOS
  uint8_t hint;
};

TEST_F(CompletionTest, ActionFlagAndHintReachTheFirmware) {
  // Expected outcomes: abort gives action 0 and flag 0 even with ClearCmos set. ForceAll with a
  // write gives hint 1 unless PreserveVariable is also set. A common flash that asks for action 3
  // gives action 1.
  const ActionCase cases[] = {
      {"default reboots", 0, [](FLASH_PROBE_PROTOCOL &) {}, 2, 0, 0},
      {"shutdown", 0, [](FLASH_PROBE_PROTOCOL &p) { p.Global->Settings.Shutdown = TRUE; }, 1, 0, 0},
      {"neither reboot nor shutdown", 0, [](FLASH_PROBE_PROTOCOL &p) { p.Global->Settings.Reboot = FALSE; }, 0, 0, 0},
      {"EC after the BIOS", 0, [](FLASH_PROBE_PROTOCOL &p) { p.Global->Settings.EcBios = TRUE; }, 0, 0, 0},
      {"abort", 1, [](FLASH_PROBE_PROTOCOL &p) { p.Global->Settings.ClearCmos = TRUE; }, 0, 0, 0},
      {"clear CMOS after an update", 0, [](FLASH_PROBE_PROTOCOL &p) { p.Global->Settings.ClearCmos = TRUE; }, 2, 1, 0},
      {"ALL flash written", 0,
       [](FLASH_PROBE_PROTOCOL &p) {
         p.Global->Settings.ForceAll = TRUE;
         p.Rom->Written = TRUE;
       },
       2, 0, 1},
      {"ALL flash with -rva", 0,
       [](FLASH_PROBE_PROTOCOL &p) {
         p.Global->Settings.ForceAll = p.Global->Settings.PreserveVariable = TRUE;
         p.Rom->Written = TRUE;
       },
       2, 0, 0},
      {"special area", 0, [](FLASH_PROBE_PROTOCOL &p) { p.Global->Options.SpecialVariable = 1; }, 2, 0, 2},
      {"common flash asks for a shutdown", 0,
       [](FLASH_PROBE_PROTOCOL &p) {
         p.Rom->CommonFlashRan = TRUE;
         p.Rom->CommonFlashAction = 3;
       },
       1, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // Booting for every case leaves exactly this case's completion and calls in the model.
    boot();
    c.set(*probe_);
    ASSERT_TRUE(probe_->SMI_FlashComplete(c.abort));
    ASSERT_EQ(model().completions().size(), 1u);
    EXPECT_EQ(model().completions()[0].action, c.action);
    EXPECT_EQ(model().completions()[0].flag, c.flag);
    EXPECT_EQ(model().completions()[0].hint, c.hint);
    // Hook point 0 comes first, then the completion call.
    auto sequence = calls();
    ASSERT_EQ(sequence.size(), 2u);
    // calls() reduces each call to its function plus one input, so this is function 0x1F with
    // input 0.
    EXPECT_EQ(sequence[0], (Call{0x1F, 0}));
    EXPECT_EQ(sequence[1].function, 0x16);
  }
}

TEST_F(CompletionTest, FailedCompletionIsReported) {
  // A status of 0x05 is retried, giving five calls under the default settings before the call
  // fails.
  boot("[qelsa.fault]\nkind = fail\nfunction = 0x16\nstatus = 0x05\n");
  EXPECT_FALSE(probe_->SMI_FlashComplete(0));
  EXPECT_EQ(model().callCount(0x16), 5u);
  boot("[qelsa.fault]\nkind = fail\nfunction = 0x16\nstatus = 0xEF\n");
  // A status of 0xEF still counts as success for the completion call.
  EXPECT_TRUE(probe_->SMI_FlashComplete(0));
  // A retry count of 0 still makes the call once.
  boot("[qelsa.fault]\nkind = fail\nfunction = 0x16\nstatus = 0x05\n");
  // Unlike the OEM/ODM notification, a retry count of 0 still makes one call.
  settings().SmiRetry = 0;
  EXPECT_FALSE(probe_->SMI_FlashComplete(0));
  EXPECT_EQ(model().callCount(0x16), 1u);
}

TEST_F(CompletionTest, OemOdmNotificationAcceptsUnsupported) {
  boot("[qelsa.fault]\nkind = fail\nfunction = 0x1A\nstatus = 0xEF\n");
  // 0xEF counts as accepted, while 0x07 fails after five calls.
  EXPECT_TRUE(probe_->SMI_OemOdmCustom2(1, 0));
  boot("[qelsa.fault]\nkind = fail\nfunction = 0x1A\nstatus = 0x07\n");
  EXPECT_FALSE(probe_->SMI_OemOdmCustom2(2, 2));
  EXPECT_EQ(model().callCount(0x1A), 5u);
}

TEST_F(CompletionTest, OemOdmNotificationRetryCountZeroMakesNoCall) {
  // Unlike the other wrappers, a retry count of 0 leaves this notification unsent and failed.
  struct Case {
    uint8_t retries;
    const char *fault;
    bool result;
    uint32_t calls;
  };
  // Expected results: retries 1 gives one call. Retries 2 with the fault's count = 1 gives two
  // calls and success. 0xEF accepted on the first call gives one call.
  for (const Case &c : {Case{0, "", false, 0}, Case{1, "", true, 1}, Case{2, "count = 1\n", true, 2},
                        Case{2, "status = 0xEF\n", true, 1}}) {
    // An empty fault string boots with no fault section.
    boot(*c.fault == 0 ? std::string() : std::string("[qelsa.fault]\nkind = fail\nfunction = 0x1A\n") + c.fault);
    settings().SmiRetry = c.retries;
    EXPECT_EQ(probe_->SMI_OemOdmCustom2(1, 0) != FALSE, c.result) << int(c.retries) << c.fault;
    EXPECT_EQ(model().callCount(0x1A), c.calls) << int(c.retries) << c.fault;
  }
}

TEST_F(CompletionTest, WakeAlarmWrapsPastMidnight) {
  boot();
  // The RTC fields are BCD: seconds at 0x00, minutes at 0x02, hours at 0x04, with alarms one byte
  // above each; 0x0B is register B.
  auto cmos = machine().cmos().standard();
  cmos[0x00] = 0x30; // 23:59:30
  cmos[0x02] = 0x59;
  cmos[0x04] = 0x23;
  cmos[0x0B] = 0x02;
  // 23:59:30 plus 120 seconds wraps to 00:01:30.
  ASSERT_TRUE(probe_->ArmWakeAlarm(120));
  EXPECT_EQ(cmos[0x01], 0x30);
  EXPECT_EQ(cmos[0x03], 0x01);
  EXPECT_EQ(cmos[0x05], 0x00);
  EXPECT_EQ(cmos[0x0B], 0x22); // alarm interrupt on, updates running again
}

TEST_F(CompletionTest, ShutdownArmsTheWakeAlarmWhenAsked) {
  boot();
  auto cmos = machine().cmos().standard();
  cmos[0x00] = 0x10;
  cmos[0x02] = 0x20;
  cmos[0x04] = 0x08;
  settings().Shutdown = TRUE;
  settings().AutoWakeup = TRUE;
  // 08:20:10 plus 120 seconds gives an alarm at 08:22:10.
  settings().AutoWakeupInterval = 120;
  ASSERT_TRUE(probe_->SMI_FlashComplete(0));
  EXPECT_EQ(model().completions().at(0).action, 1);
  EXPECT_EQ(cmos[0x01], 0x10);
  EXPECT_EQ(cmos[0x03], 0x22);
  EXPECT_EQ(cmos[0x05], 0x08);
}

TEST_F(CompletionTest, FinalizingMessagesNeedADelay) {
  boot();
  std::strcpy(settings().MessageBf, "Finalizing BIOS update...");
  std::strcpy(settings().MessageAf, "Reboot the system for the BIOS update to take effect...");
  probe_->ShowFinalizingMessages();
  // With the default exit delay, neither message is shown.
  EXPECT_FALSE(consoleHas("Finalizing BIOS update..."));
  settings().ExitDelay = 1;
  probe_->ShowFinalizingMessages();
  EXPECT_TRUE(consoleHas("Finalizing BIOS update..."));
  EXPECT_TRUE(consoleHas("Reboot the system for the BIOS update to take effect..."));
}

} // namespace
} // namespace flash_write_test
