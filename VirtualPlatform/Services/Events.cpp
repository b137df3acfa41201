/*
 * Each event is an owned EventRecord whose address doubles as its EFI_EVENT handle, and
 * firmware-style notification is modelled on the virtual Clock. Signalling, group signalling,
 * timer ticks and TPL restores mark records signalled and queue notify-signal events. dispatch
 * then runs queued notifications, highest TPL first and earliest queued first within a level, and
 * only while the current TPL is below the notification's own. check and wait serve wait-type
 * events. wait jumps the clock to the nearest armed timer among the awaited events, or asks onIdle
 * when none is armed.
 */
#include "VirtualPlatform/Services/Events.h"

#include <algorithm>

#include "VirtualPlatform/Machine/Clock.h"

namespace vp {

namespace {
// EFI timer triggers count 100 ns units, so a trigger of 10 becomes 1000 ns.
constexpr uint64_t nsPer100ns = 100;
// How far the clock moves while a wait finds nothing signalled and no timer to jump to.
constexpr uint64_t idleStepNs = 1'000'000;
// create rejects any type bit outside this mask.
constexpr uint32_t knownTypes = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL |
                                EVT_SIGNAL_EXIT_BOOT_SERVICES | EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE;
// Only these levels are accepted as a notification TPL; any other value, higher ones included,
// makes create fail.
bool validTpl(EFI_TPL tpl) {
  return tpl == TPL_APPLICATION || tpl == TPL_CALLBACK || tpl == TPL_NOTIFY;
}
} // namespace

Events::Events(Clock &clock, std::function<void(const std::string &)> onBlocked)
    : clock_(clock), onBlocked_(std::move(onBlocked)) {}

// Linear search over the owned records: a handle is valid only while its record is still in
// events_, so a closed or unknown handle yields null.
EventRecord *Events::find(EFI_EVENT event) const {
  for (auto &record : events_) {
    if (record.get() == event) {
      return record.get();
    }
  }
  return nullptr;
}

EFI_STATUS Events::create(uint32_t type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, const void *context,
                          const EFI_GUID *group, EFI_EVENT *event, std::string owner) {
  if (event == nullptr || (type & ~knownTypes) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  // The TPL and the notify function only matter for events that notify; a plain event accepts any
  // tpl.
  bool notifies = (type & (EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT)) != 0;
  if ((type & EVT_NOTIFY_SIGNAL) && (type & EVT_NOTIFY_WAIT)) {
    return EFI_INVALID_PARAMETER;
  }
  if (notifies && (notify == nullptr || !validTpl(tpl))) {
    return EFI_INVALID_PARAMETER;
  }
  auto record = std::make_unique<EventRecord>();
  record->type = type;
  record->notifyTpl = tpl;
  // Storing the function only for notifying events keeps queue and check from calling one passed
  // with a plain type.
  record->notify = notifies ? notify : nullptr;
  record->context = const_cast<void *>(context);
  if (group != nullptr) {
    record->group = GuidKey(*group);
  }
  record->owner = std::move(owner);
  *event = record.get();
  // The handle is the raw pointer inside the unique_ptr, so it stays stable while the vector
  // grows.
  events_.push_back(std::move(record));
  return EFI_SUCCESS;
}

EFI_STATUS Events::close(EFI_EVENT event) {
  auto it = std::find_if(events_.begin(), events_.end(), [&](auto &e) { return e.get() == event; });
  if (it == events_.end()) {
    return EFI_INVALID_PARAMETER;
  }
  // onClose runs after the record is destroyed, so it receives a handle it may only compare, never
  // dereference.
  events_.erase(it);
  if (onClose) {
    onClose(event);
  }
  return EFI_SUCCESS;
}

void Events::queue(EventRecord &event) {
  // The queued flag keeps a second signal before dispatch from running the notification twice. The
  // increasing counter gives first-signalled-first order within one TPL.
  if (event.notify != nullptr && (event.type & EVT_NOTIFY_SIGNAL) && !event.queued) {
    event.queued = true;
    event.queueOrder = ++queueCounter_;
  }
}

void Events::signalGroup(const EFI_GUID &group) {
  for (auto &record : events_) {
    // Members that are already signalled are skipped, and a single dispatch after the loop runs
    // all the new notifications in TPL order.
    if (record->group && sameGuid(record->group->guid, group) && !record->signaled) {
      record->signaled = true;
      queue(*record);
    }
  }
  dispatch();
}

EFI_STATUS Events::signal(EFI_EVENT event) {
  auto *record = find(event);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Signalling any member of a group signals the whole group.
  if (record->group) {
    signalGroup(record->group->guid);
    return EFI_SUCCESS;
  }
  if (!record->signaled) {
    record->signaled = true;
    queue(*record);
  }
  dispatch();
  return EFI_SUCCESS;
}

void Events::dispatch() {
  // This guard prevents re-entry: a notification that signals another event only queues it, and
  // the outer loop picks it up on its next pass.
  if (dispatching_) {
    return;
  }
  dispatching_ = true;
  while (true) {
    EventRecord *next = nullptr;
    for (auto &record : events_) {
      // Queued notifications at or below the current TPL stay queued until restoreTpl lowers the
      // level. Example: at TPL_APPLICATION, with A queued at TPL_CALLBACK and B at TPL_NOTIFY, B
      // runs before A.
      if (!record->queued || record->notifyTpl <= tpl_) {
        continue;
      }
      if (next == nullptr || record->notifyTpl > next->notifyTpl ||
          (record->notifyTpl == next->notifyTpl && record->queueOrder < next->queueOrder)) {
        next = record.get();
      }
    }
    if (next == nullptr) {
      break;
    }
    // Both flags are cleared before the call, so the notification can signal its own event and be
    // queued again.
    next->queued = false;
    // A notify-signal event is reset as its notification runs.
    next->signaled = false;
    EFI_TPL saved = tpl_;
    tpl_ = next->notifyTpl;
    EFI_EVENT_NOTIFY fn = next->notify;
    void *context = next->context;
    // next is not dereferenced after the call, because the notification may close its own event.
    fn(next, context);
    tpl_ = saved;
  }
  dispatching_ = false;
}

// This call only ever raises the level. It does not dispatch, since raising the level cannot make
// any notification runnable.
EFI_TPL Events::raiseTpl(EFI_TPL tpl) {
  EFI_TPL old = tpl_;
  if (tpl > tpl_) {
    tpl_ = tpl;
  }
  return old;
}

// Any value is accepted here, and notifications now above the level run at once.
void Events::restoreTpl(EFI_TPL tpl) {
  tpl_ = tpl;
  dispatch();
}

EFI_STATUS Events::check(EFI_EVENT event) {
  auto *record = find(event);
  if (record == nullptr || (record->type & EVT_NOTIFY_SIGNAL)) {
    return EFI_INVALID_PARAMETER;
  }
  // A wait-type event that is not yet signalled gets its notification run first, so that it can
  // signal itself. The record is then looked up again because the notification may have closed it.
  if (!record->signaled && record->notify != nullptr && (record->type & EVT_NOTIFY_WAIT)) {
    EFI_TPL saved = tpl_;
    tpl_ = std::max(tpl_, record->notifyTpl);
    record->notify(event, record->context);
    tpl_ = saved;
    record = find(event);
    if (record == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }
  if (record->signaled) {
    // Success consumes the signal, so a second check returns EFI_NOT_READY until the event is
    // signalled again.
    record->signaled = false;
    return EFI_SUCCESS;
  }
  return EFI_NOT_READY;
}

// Only the awaited events count here; timers on other events do not bound the wait. An empty
// result means none of them is armed.
std::optional<uint64_t> Events::nextDue(const std::vector<EventRecord *> &events) const {
  std::optional<uint64_t> due;
  for (auto *record : events) {
    if (record->timerType != TimerCancel && (!due || record->dueNs < *due)) {
      due = record->dueNs;
    }
  }
  return due;
}

EFI_STATUS Events::wait(size_t count, EFI_EVENT *events, UINTN *index) {
  if (count == 0 || events == nullptr || index == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (tpl_ != TPL_APPLICATION) {
    return EFI_UNSUPPORTED;
  }
  std::vector<EventRecord *> waited;
  // Every handle is validated before any waiting starts, and index reports the first bad one.
  for (size_t i = 0; i < count; ++i) {
    auto *record = find(events[i]);
    if (record == nullptr || (record->type & EVT_NOTIFY_SIGNAL)) {
      *index = i;
      return EFI_INVALID_PARAMETER;
    }
    waited.push_back(record);
  }
  while (true) {
    // Events are polled in order, so when several are signalled the lowest index wins.
    for (size_t i = 0; i < count; ++i) {
      EFI_STATUS status = check(events[i]);
      if (status == EFI_SUCCESS) {
        *index = i;
        return EFI_SUCCESS;
      }
      if (status != EFI_NOT_READY) {
        *index = i;
        return status;
      }
    }
    auto due = nextDue(waited);
    // With no timer armed, onIdle decides whether something outside the machine may still signal.
    // If it may, the clock steps 1 ms and polling resumes.
    if (!due && onIdle && onIdle(std::span<const EFI_EVENT>(events, count))) {
      clock_.advance(idleStepNs);
      tick();
      continue;
    }
    if (!due) {
      onBlocked_("WaitForEvent: nothing can signal the awaited events (no scripted input or timer left)");
      return EFI_DEVICE_ERROR;
    }
    // Example: now at 5 ms with a timer due at 8 ms advances the clock by 3 ms. A timer already
    // due still advances it by idleStepNs, so the clock always moves forward.
    clock_.advance(*due > clock_.now() ? *due - clock_.now() : idleStepNs);
    tick();
  }
}

EFI_STATUS Events::setTimer(EFI_EVENT event, EFI_TIMER_DELAY type, uint64_t trigger100ns) {
  auto *record = find(event);
  if (record == nullptr || !(record->type & EVT_TIMER) || type > TimerRelative) {
    return EFI_INVALID_PARAMETER;
  }
  record->timerType = type;
  uint64_t ns = trigger100ns * nsPer100ns;
  // A zero periodic trigger gets a 1 ms period, so the rearmed due time always lies past now.
  if (type == TimerPeriodic && ns == 0) {
    ns = idleStepNs;
  }
  record->periodNs = type == TimerPeriodic ? ns : 0;
  record->dueNs = clock_.now() + ns;
  return EFI_SUCCESS;
}

// Periodic timers are rearmed from now rather than from their old due time, so a large clock jump
// fires them only once. Relative timers fire once and are disarmed.
void Events::tick() {
  uint64_t now = clock_.now();
  for (auto &record : events_) {
    if (record->timerType == TimerCancel || record->dueNs > now) {
      continue;
    }
    record->signaled = true;
    queue(*record);
    if (record->timerType == TimerPeriodic) {
      record->dueNs = now + record->periodNs;
    } else {
      record->timerType = TimerCancel;
    }
  }
  dispatch();
}

} // namespace vp
