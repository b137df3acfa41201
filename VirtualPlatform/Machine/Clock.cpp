/*
 * Implements the virtual clock. advance saturates at the uint64 maximum and throws RunFault once
 * the watchdog bound is passed. The TSC is computed from the current time with 128-bit arithmetic,
 * plus an offset that setTsc adjusts, so a guest TSC write shifts later reads without moving time.
 */
#include "VirtualPlatform/Machine/Clock.h"

#include <cstdio>
#include <limits>
#include <stdexcept>

#include "VirtualPlatform/Machine/RunEnd.h"

namespace vp {

namespace {

std::string seconds(uint64_t ns) {
  char text[40];
  std::snprintf(text, sizeof text, "%llu.%09llu s", static_cast<unsigned long long>(ns / nsPerSecond),
                static_cast<unsigned long long>(ns % nsPerSecond));
  return text;
}

} // namespace

Clock::Clock(uint64_t tscHz, uint64_t watchdogNs) : tscHz_(tscHz), watchdogNs_(watchdogNs) {
  if (tscHz_ == 0)
    throw std::invalid_argument("Clock: TSC frequency must not be zero");
}

void Clock::advance(uint64_t ns) {
  // Saturating add: time sticks at the maximum rather than wrapping back below the watchdog bound.
  now_ = ns > std::numeric_limits<uint64_t>::max() - now_ ? std::numeric_limits<uint64_t>::max() : now_ + ns;
  if (now_ > watchdogNs_) {
    std::string message = "watchdog: virtual time " + seconds(now_) + " passed the bound of " + seconds(watchdogNs_);
    if (describe_)
      message += "; " + describe_();
    throw RunFault{std::move(message)};
  }
}

uint64_t Clock::ticksAt(uint64_t ns) const {
  // The 128-bit product cannot overflow. The result truncates down, e.g. at 2 GHz, 1500 ns gives
  // 3000 ticks.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * tscHz_ / nsPerSecond);
}

uint64_t Clock::tsc() const {
  return ticksAt(now_) + tscOffset_;
}

uint64_t Clock::readTsc() {
  advance(AccessCost::tscReadNs);
  return tsc();
}

void Clock::advanceTsc(uint64_t ticks) {
  // Round up so that the TSC has really moved by `ticks` afterwards.
  auto ns = (static_cast<unsigned __int128>(ticks) * nsPerSecond + tscHz_ - 1) / tscHz_;
  advance(ns > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(ns));
}

void Clock::setTsc(uint64_t value) {
  // Wraps modulo 2^64 when value is below the current tick count; tsc() adds it back with the same
  // wrap and still yields value.
  tscOffset_ = value - ticksAt(now_);
}

} // namespace vp
