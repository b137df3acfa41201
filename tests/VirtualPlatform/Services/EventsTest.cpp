/*
 * Tests the event boot services: notification order under a raised TPL, event groups, timers
 * driven by Stall, argument checks and WaitForEvent on the console key event. Record appends each
 * callback's context string to gOrder. Each test that reads gOrder clears it first and compares it
 * afterwards. The contexts are string literals, so the stored pointers stay valid.
 */
#include "ServicesFixture.h"

#include <string>
#include <vector>

namespace vp::test {
namespace {

// Shared by every test in this file, so order checks start with clear().
std::vector<std::string> gOrder;

VOID EFIAPI Record(EFI_EVENT, VOID *context) {
  gOrder.push_back(static_cast<const char *>(context));
}

using Events = ServicesTest;

TEST_F(Events, NotificationsRunHighestTplFirstThenInSignalOrder) {
  gOrder.clear();
  struct {
    EFI_TPL tpl;
    const char *name;
  } rows[] = {{TPL_CALLBACK, "callback-1"}, {TPL_NOTIFY, "notify"}, {TPL_CALLBACK, "callback-2"}};
  std::vector<EFI_EVENT> events;
  for (auto &row : rows) {
    EFI_EVENT event = nullptr;
    ASSERT_EQ(bs_->CreateEvent(EVT_NOTIFY_SIGNAL, row.tpl, &Record, const_cast<char *>(row.name), &event), EFI_SUCCESS);
    events.push_back(event);
  }
  // At TPL_HIGH_LEVEL the signalled notifications are held. RestoreTPL runs them: TPL_NOTIFY
  // first, then the equal callback levels in signal order.
  EFI_TPL old = bs_->RaiseTPL(TPL_HIGH_LEVEL);
  for (auto *event : events) {
    bs_->SignalEvent(event);
  }
  EXPECT_TRUE(gOrder.empty());
  bs_->RestoreTPL(old);
  EXPECT_EQ(gOrder, (std::vector<std::string>{"notify", "callback-1", "callback-2"}));
  for (auto *event : events) {
    EXPECT_EQ(bs_->CloseEvent(event), EFI_SUCCESS);
  }
  // A handle that was already closed is refused.
  EXPECT_EQ(bs_->CloseEvent(events[0]), EFI_INVALID_PARAMETER);
}

TEST_F(Events, GroupSignalReachesEveryMemberAndTimersFireOnStall) {
  gOrder.clear();
  // Both events join this group, so signalling a also runs b, in creation order.
  EFI_GUID group = {0x12345678, 1, 2, {1, 1, 1, 1, 1, 1, 1, 1}};
  EFI_EVENT a = nullptr, b = nullptr, timer = nullptr;
  ASSERT_EQ(bs_->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Record, "a", &group, &a), EFI_SUCCESS);
  ASSERT_EQ(bs_->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Record, "b", &group, &b), EFI_SUCCESS);
  ASSERT_EQ(bs_->SignalEvent(a), EFI_SUCCESS);
  EXPECT_EQ(gOrder, (std::vector<std::string>{"a", "b"}));

  ASSERT_EQ(bs_->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Record, const_cast<char *>("tick"), &timer),
            EFI_SUCCESS);
  // 10 * 1000 * 10 = 100000 units of 100 ns = 10 ms. Stall takes microseconds: the first 5000 (5
  // ms) leaves only a and b, and the second reaches 10 ms and fires "tick".
  ASSERT_EQ(bs_->SetTimer(timer, TimerRelative, 10 * 1000 * 10), EFI_SUCCESS); // 10 ms in 100 ns units
  bs_->Stall(5000);
  EXPECT_EQ(gOrder.size(), 2u);
  bs_->Stall(5000);
  EXPECT_EQ(gOrder.back(), "tick");
  bs_->CloseEvent(timer);
  bs_->CloseEvent(a);
  bs_->CloseEvent(b);
}

TEST_F(Events, BadEventArgumentsAreRefused) {
  EFI_EVENT event = nullptr;
  // These calls are refused: a signal event with no notify function, both notify flags at once,
  // TPL 5 as a level, and no output pointer.
  EXPECT_EQ(bs_->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, &event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs_->CreateEvent(EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT, TPL_CALLBACK, &Record, nullptr, &event),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs_->CreateEvent(EVT_NOTIFY_SIGNAL, 5, &Record, nullptr, &event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs_->CreateEvent(0, 0, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
  // A handle that was never created is refused.
  EXPECT_EQ(bs_->SignalEvent(reinterpret_cast<EFI_EVENT>(0x1234)), EFI_INVALID_PARAMETER);
}

TEST_F(Events, WaitingForAKeyTakesTheScriptAndEndsTheRunWhenItRunsOut) {
  // The script holds one key: the first wait takes it and the second finds none.
  firmware_->conIn().push("y");
  UINTN index = 99;
  auto outcome = firmware_->run([&] {
    ASSERT_EQ(bs_->WaitForEvent(1, &st_->ConIn->WaitForKey, &index), EFI_SUCCESS);
    EFI_INPUT_KEY key{};
    ASSERT_EQ(st_->ConIn->ReadKeyStroke(st_->ConIn, &key), EFI_SUCCESS);
    EXPECT_EQ(key.UnicodeChar, u'y');
    bs_->WaitForEvent(1, &st_->ConIn->WaitForKey, &index); // nothing left: the run ends here
    ADD_FAILURE() << "wait returned without a key";
  });
  // Set by the first wait, which succeeded.
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(outcome.kind, BootOutcome::Kind::Fault);
  EXPECT_EQ(outcome.reason, "WaitForEvent on ConIn.WaitForKey: waiting for a key that the key script does not hold");
}

} // namespace
} // namespace vp::test
