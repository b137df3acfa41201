// The busy time the firmware's flash part reports, which the flash summary
// and the benchmark show as the modelled flash time: every read, erase and
// program is charged once, and exactly what the virtual clock moved.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "VirtualPlatform/Devices/Qelsa/QelsaFlashPart.h"
#include "VirtualPlatform/Machine/Clock.h"

namespace {

using vp::qelsa::QelsaFlashPart;

TEST(FlashBusyTime, ChargesReadsErasesAndProgramsOnce) {
  struct Case {
    const char *name;
    std::function<void(QelsaFlashPart &)> operation;
    uint64_t busyNs;
  };
  const std::vector<uint8_t> cleared(0x100, 0x00), set(0x100, 0xFF);
  const Case cases[] = {
      {"read: 10 ns a byte",
       [](QelsaFlashPart &p) {
         std::vector<uint8_t> out(0x100);
         p.read(0x10, out);
       },
       0x100 * 10},
      {"program that only clears bits: no erase", [&](QelsaFlashPart &p) { p.write(0, cleared); }, 0x100 * 2'700},
      {"program that sets bits: the block is erased and all of it programmed again",
       [&](QelsaFlashPart &p) { p.write(0x10080, set); }, 30'000'000 + 0x10000ull * 2'700},
      {"a write across two blocks erases both", [&](QelsaFlashPart &p) { p.write(0xFF80, set); },
       2 * 30'000'000 + 2 * 0x10000ull * 2'700},
      {"bytes already there still take their program time",
       [](QelsaFlashPart &p) {
         std::vector<uint8_t> same(p.contents().begin(), p.contents().begin() + 0x100);
         p.write(0, same);
       },
       0x100 * 2'700},
  };
  vp::qelsa::FlashConfig timing; // 30 ms a 64 KiB erase, 2.7 us a programmed byte, 10 ns a read byte
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> contents(0x20000, 0x5A);
    vp::Clock clock;
    QelsaFlashPart part(contents, {{0x10000, 2}}, timing, clock);
    uint64_t start = clock.now();
    c.operation(part);
    EXPECT_EQ(part.counters().busyNs, c.busyNs);
    EXPECT_EQ(clock.now() - start, c.busyNs);
  }
}

} // namespace
