#include "TestSupport.h"

namespace vp {
namespace {

using test::runFaultOf;
using test::smallProfile;

TEST(Clock, TscFollowsVirtualTimeWithoutOverflow) {
  struct Case {
    uint64_t hz;
    uint64_t ns;
    uint64_t ticks;
  };
  const Case cases[] = {
      {1'800'000'000, 1'000, 1'800},
      {1'800'000'000, 1, 1}, // 1.8 rounds down
      {3'000'000'000, 7, 21},
      // 500 s at 1.8 GHz: ns * hz is about 9e20, past 64 bits.
      {1'800'000'000, 500 * nsPerSecond, 900'000'000'000},
      {100'000'000'000, 400 * nsPerSecond, 40'000'000'000'000},
  };
  for (const auto &c : cases) {
    Clock clock(c.hz, ~uint64_t{0});
    clock.advance(c.ns);
    EXPECT_EQ(clock.tsc(), c.ticks) << c.hz << " " << c.ns;
  }
}

TEST(Clock, PollingTheTscMakesProgress) {
  Clock clock(1'800'000'000);
  const uint64_t target = clock.readTsc() + 18'000; // 10 us
  uint64_t reads = 0;
  while (clock.readTsc() < target)
    ++reads;
  EXPECT_GE(clock.now(), 10'000u);
  EXPECT_LE(clock.now(), 10'000u + 2 * AccessCost::tscReadNs);
  EXPECT_EQ(reads, 10'000 / AccessCost::tscReadNs - 1);
}

TEST(Clock, AdvanceTscMovesAtLeastThatManyTicks) {
  for (uint64_t hz : {1'800'000'000ull, 33'333'333ull, 1'000'000'000ull}) {
    Clock clock(hz);
    for (uint64_t ticks : {1ull, 7ull, 1'000ull, 123'456'789ull}) {
      const uint64_t before = clock.tsc();
      clock.advanceTsc(ticks);
      EXPECT_GE(clock.tsc() - before, ticks) << hz;
      EXPECT_LE(clock.tsc() - before, ticks + 1 + hz / nsPerSecond) << hz;
    }
  }
}

TEST(Clock, TscCanBeRewrittenAndKeepsCounting) {
  Clock clock;
  clock.advance(5'000);
  clock.setTsc(1'000'000);
  EXPECT_EQ(clock.tsc(), 1'000'000u);
  clock.advance(1'000);
  EXPECT_EQ(clock.tsc(), 1'001'800u);
}

TEST(Clock, WatchdogEndsTheRunPastItsBound) {
  Clock clock(1'800'000'000, 2 * nsPerSecond);
  clock.setDiagnostic([] { return std::string("polling 0xfed81668"); });
  clock.advance(2 * nsPerSecond); // at the bound is still fine
  const auto diagnostic = runFaultOf([&] { clock.advance(1); });
  EXPECT_EQ(diagnostic.rfind("watchdog: ", 0), 0u) << diagnostic;
  EXPECT_NE(diagnostic.find("polling 0xfed81668"), std::string::npos);
}

// A driver that waits for a device which never becomes ready: the run ends
// with a diagnostic naming the last access instead of spinning forever.
TEST(Clock, PollLoopOnADeadDeviceHitsTheWatchdog) {
  PersistentState state;
  Machine machine(smallProfile("[trace]\nlimit = 8\n", "watchdog.seconds = 1\n"), state);
  uint64_t polls = 0;
  const auto diagnostic = runFaultOf([&] {
    for (;;) {
      if ((machine.mmio().read(0xFED81668, 4) & 1) == 0)
        break;                         // never: unclaimed space reads all ones
      machine.clock().advance(10'000); // Stall(10)
      ++polls;
    }
  });
  EXPECT_EQ(diagnostic.rfind("watchdog: ", 0), 0u) << diagnostic;
  EXPECT_NE(diagnostic.find("mmio r4 0xfed81668 = 0xffffffff"), std::string::npos) << diagnostic;
  EXPECT_GT(polls, 90'000u);
  EXPECT_LE(machine.trace().records().size(), 8u);
}

} // namespace
} // namespace vp
