// Events, timers and task priority levels. Notification functions run in
// TPL order (highest first, first signalled first within a level) whenever
// the current TPL drops below theirs, as on firmware.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <Uefi.h>

#include "VirtualPlatform/Services/Guid.h"

namespace vp {

class Clock;

struct EventRecord {
  uint32_t type = 0;
  EFI_TPL notifyTpl = 0;
  EFI_EVENT_NOTIFY notify = nullptr;
  void *context = nullptr;
  std::optional<GuidKey> group;
  bool signaled = false;
  bool queued = false;
  uint64_t queueOrder = 0;
  // Timer state on the virtual clock.
  EFI_TIMER_DELAY timerType = TimerCancel;
  uint64_t dueNs = 0;
  uint64_t periodNs = 0;
  std::string owner;
};

class Events {
public:
  /// `onIdle` runs when a wait cannot make progress (e.g. no scripted key): it must end the run.
  Events(Clock &clock, std::function<void(const std::string &)> onBlocked);

  EFI_STATUS create(uint32_t type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, const void *context, const EFI_GUID *group,
                    EFI_EVENT *event, std::string owner);
  EFI_STATUS close(EFI_EVENT event);
  EFI_STATUS signal(EFI_EVENT event);
  EFI_STATUS check(EFI_EVENT event);
  EFI_STATUS wait(size_t count, EFI_EVENT *events, UINTN *index);
  EFI_STATUS setTimer(EFI_EVENT event, EFI_TIMER_DELAY type, uint64_t trigger100ns);

  EFI_TPL raiseTpl(EFI_TPL tpl);
  void restoreTpl(EFI_TPL tpl);
  EFI_TPL tpl() const { return tpl_; }

  /// Fires timers that are due on the virtual clock and runs notifications.
  void tick();
  bool valid(EFI_EVENT event) const { return find(event) != nullptr; }
  /// Signals every event of a group (ready-to-boot, exit-boot-services, ...).
  void signalGroup(const EFI_GUID &group);
  /// Called when an event is closed, so registrations can drop it.
  std::function<void(EFI_EVENT)> onClose;
  /// Called when a wait has nothing signalled and no timer to jump to: true when something outside
  /// the machine (a person at a terminal) may still signal one of the events (it may block briefly
  /// in real time); it may also end the run with a diagnostic of its own.
  std::function<bool(std::span<const EFI_EVENT>)> onIdle;

private:
  EventRecord *find(EFI_EVENT event) const;
  void queue(EventRecord &event);
  void dispatch();
  std::optional<uint64_t> nextDue(const std::vector<EventRecord *> &events) const;

  Clock &clock_;
  std::function<void(const std::string &)> onBlocked_;
  std::vector<std::unique_ptr<EventRecord>> events_;
  EFI_TPL tpl_ = TPL_APPLICATION;
  uint64_t queueCounter_ = 0;
  bool dispatching_ = false;
};

} // namespace vp
