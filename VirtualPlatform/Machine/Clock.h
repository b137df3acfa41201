#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "VirtualPlatform/Machine/PlatformLayout.h"

namespace vp {

// Virtual time charged for one access, so that a loop polling a register
// (with no Stall in it) still moves the clock and meets the watchdog.
struct AccessCost {
  static constexpr uint64_t ioNs = 1000;
  static constexpr uint64_t mmioNs = 250;
  static constexpr uint64_t msrNs = 100;
  static constexpr uint64_t tscReadNs = 10;
};

inline constexpr uint64_t nsPerSecond = 1'000'000'000;

// Virtual nanoseconds since power-on. Nothing sleeps: time moves only when
// someone advances it (accesses, Stall, TSC reads). Once it passes the
// watchdog bound, every further advance throws RunFault.
class Clock {
public:
  explicit Clock(uint64_t tscHz = layout::defaultTscHz,
                 uint64_t watchdogNs = layout::defaultWatchdogSeconds * nsPerSecond);

  uint64_t now() const { return now_; }
  void advance(uint64_t ns);

  uint64_t tscHz() const { return tscHz_; }
  // The TSC at the current virtual time, without side effects.
  uint64_t tsc() const;
  // A guest read of the TSC: costs AccessCost::tscReadNs first, so a loop
  // that spins on the TSC makes progress.
  uint64_t readTsc();
  // Moves time forward by at least `ticks` TSC ticks.
  void advanceTsc(uint64_t ticks);
  // A guest write of the TSC (MSR 0x10): later reads continue from `value`.
  void setTsc(uint64_t value);

  uint64_t watchdogNs() const { return watchdogNs_; }
  void setWatchdog(uint64_t ns) { watchdogNs_ = ns; }
  // Appended to the watchdog diagnostic, e.g. the last traced access.
  void setDiagnostic(std::function<std::string()> describe) { describe_ = std::move(describe); }

private:
  uint64_t ticksAt(uint64_t ns) const;

  uint64_t now_ = 0;
  uint64_t tscHz_;
  uint64_t tscOffset_ = 0;
  uint64_t watchdogNs_;
  std::function<std::string()> describe_;
};

} // namespace vp
