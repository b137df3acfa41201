/*
 * Runs a text-mode setup page on the firmware console: ConsoleBrowser wraps a SetupBrowser, draws
 * the innermost form of its form path and turns each key into a move, a navigation, a value step
 * or an F9/F10/Esc action on the browser. runSetupConsole opens the first platform-setup form set
 * inside Firmware::run, then loops draw, wait for a key, handle it until the key handler reports
 * leaving or no key arrives, and closes the browser. Every change, refusal and saved byte
 * difference is appended to the caller's log, and `selected` indexes the list that items()
 * rebuilds on each draw and key.
 */
#include "VirtualPlatform/Services/Hii/SetupConsole.h"

#include <cstring>
#include <vector>

#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/Hii/SetupBrowser.h"

namespace vp {

namespace {

// Opcodes compared against IfrQuestion::op; only one-of and reference questions get special
// display and key handling, everything else is treated as a number.
constexpr uint8_t opOneOf = 0x05, opRef = 0x0F;
constexpr UINTN attrNormal = 0x0F, attrSelected = 0x70, attrGrayed = 0x08, attrTitle = 0x1F;
constexpr UINTN promptColumn = 2, valueColumn = 44, firstRow = 2;
constexpr char16_t scanF9 = 0x0013;

std::u16string wide(const std::string &text) {
  return std::u16string(text.begin(), text.end());
}

// Aggregate initialised in member order (fw, browser, forms, selected, log); `log` refers to the
// caller's string, so it must outlive the console.
struct ConsoleBrowser {
  Firmware &fw;
  SetupBrowser browser;
  std::vector<uint16_t> forms; // the path of forms, innermost last
  size_t selected = 0;
  std::string &log;

  // Rebuilt on every draw and key because a change can alter suppress-if results and so the rows;
  // `selected` is an index into this list and may fall past its end, which draw() and key() check.
  std::vector<const hii::IfrQuestion *> items() const {
    std::vector<const hii::IfrQuestion *> out;
    for (const auto &q : browser.formSet().questions)
      if (q.form == forms.back() && !browser.suppressed(q))
        out.push_back(&q);
    return out;
  }

  std::string title(uint16_t form) const {
    for (const auto &f : browser.formSet().forms)
      if (f.id == form)
        return browser.text(f.title);
    return {};
  }

  // Reference questions show only ">"; a one-of whose current value matches no choice shows "[?]";
  // other questions print the raw value, in hex or decimal depending on the question's sizeFlags.
  std::string shown(const hii::IfrQuestion &q) const {
    if (q.op == opRef)
      return ">";
    uint32_t v = browser.value(q.offset, q.width());
    if (q.op == opOneOf) {
      for (const auto &c : q.choices)
        if (c.value == v)
          return "[" + browser.text(c.label) + "]";
      return "[?]";
    }
    char text[24];
    std::snprintf(text, sizeof text, (q.sizeFlags & 0x30) == 0x20 ? "[%X]" : "[%u]", v);
    return text;
  }

  void put(UINTN column, UINTN row, UINTN attribute, const std::string &text) {
    auto &out = fw.conOut();
    out.setAttribute(attribute);
    out.setCursor(column, row);
    out.output(wide(text).c_str());
  }

  void draw() {
    auto &out = fw.conOut();
    out.setAttribute(attrNormal);
    out.clear();
    put(0, 0, attrTitle, " " + title(forms.back()) + " ");
    auto list = items();
    for (size_t i = 0; i < list.size(); ++i) {
      const auto &q = *list[i];
      // The selection highlight wins over graying, so a grayed row that is selected still shows as
      // selected.
      UINTN attribute = i == selected ? attrSelected : browser.grayed(q) ? attrGrayed : attrNormal;
      put(promptColumn, firstRow + i, attribute, browser.text(q.prompt));
      put(valueColumn, firstRow + i, attribute, shown(q));
    }
    // Help goes one row below the last question and the key legend two rows further, so both move
    // down as the list grows.
    if (selected < list.size())
      put(0, firstRow + list.size() + 1, attrNormal, browser.text(list[selected]->help));
    put(0, firstRow + list.size() + 3, attrNormal, "F9 defaults  F10 save  Esc back");
  }

  // Grayed and reference questions are never stepped. A one-of cycles through its choices with
  // wraparound, e.g. with 3 choices at index 0 and direction -1, (0 + 3 - 1) % 3 = 2 picks the
  // last; an unmatched value counts as index 0. Numeric questions move by one and stop at
  // minimum/maximum; stepping down from 0 wraps to 0xFFFFFFFF, which the maximum check refuses
  // unless maximum is that large.
  void step(const hii::IfrQuestion &q, int direction) {
    if (browser.grayed(q) || q.op == opRef)
      return;
    uint32_t v = browser.value(q.offset, q.width());
    uint32_t next = v;
    if (q.op == opOneOf) {
      size_t at = 0;
      for (size_t i = 0; i < q.choices.size(); ++i)
        if (q.choices[i].value == v)
          at = i;
      next = q.choices[(at + q.choices.size() + direction) % q.choices.size()].value;
    } else {
      next = v + static_cast<uint32_t>(direction);
      if (next < q.minimum || next > q.maximum)
        return;
    }
    EFI_STATUS status = browser.change(q.id, next);
    // shown(q) is read after change(), so the log shows the value the browser holds afterwards,
    // even when the change was refused.
    log += "setup: " + browser.text(q.prompt) + " = " + shown(q) + (status == EFI_SUCCESS ? "" : " (refused)") + "\n";
  }

  /// The storage's variable as it is stored now.
  std::vector<uint8_t> stored() const {
    // Looks up the form set's varstore variable by name and GUID; a missing variable yields an
    // empty vector, which logChanges then treats as a size change.
    const auto &store = browser.formSet().varStore;
    EFI_GUID guid;
    std::memcpy(&guid, store.guid, sizeof guid);
    const auto *value = fw.variables().lookup(std::u16string(store.name.begin(), store.name.end()), guid);
    return value == nullptr ? std::vector<uint8_t>{} : value->data;
  }

  // Equal sizes log one line per differing byte; any size difference (including a first write over
  // a missing variable) logs only the new size.
  void logChanges(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after) {
    const auto &name = browser.formSet().varStore.name;
    if (before.size() != after.size()) {
      log += "setup: variable \"" + name + "\" written, " + std::to_string(after.size()) + " bytes\n";
      return;
    }
    for (size_t i = 0; i < after.size(); ++i) {
      if (before[i] != after[i]) {
        char line[96];
        std::snprintf(line, sizeof line, "setup: variable \"%s\" offset %zu: 0x%02x -> 0x%02x\n", name.c_str(), i,
                      before[i], after[i]);
        log += line;
      }
    }
  }

  /// One key; false when the browser leaves.
  bool key(const EFI_INPUT_KEY &k) {
    auto list = items();
    if (k.ScanCode == SCAN_UP && selected > 0) {
      --selected;
    } else if (k.ScanCode == SCAN_DOWN && selected + 1 < list.size()) {
      ++selected;
    } else if (k.ScanCode == SCAN_ESC) {
      // Esc pops the current form; popping the first form empties the path and returns false,
      // which ends the loop in runSetupConsole.
      forms.pop_back();
      selected = 0;
      return !forms.empty();
    } else if (k.ScanCode == scanF9) {
      log += std::string("setup: defaults loaded") + (browser.loadDefaults() == EFI_SUCCESS ? "" : " (refused)") + "\n";
    } else if (k.ScanCode == SCAN_F10) {
      // The variable is read before and after save so the log records exactly which stored bytes
      // RouteConfig changed.
      auto before = stored();
      EFI_STATUS status = browser.save();
      log += std::string("setup: saved") + (status == EFI_SUCCESS ? "" : " (refused)") + "\n";
      logChanges(before, stored());
    } else if (selected < list.size()) {
      const auto &q = *list[selected];
      // Enter follows a reference into its target form; on any other question it steps forward
      // like '+'.
      if (k.UnicodeChar == u'\r' && q.op == opRef) {
        forms.push_back(q.target);
        selected = 0;
      } else if (k.UnicodeChar == u'\r' || k.UnicodeChar == u'+') {
        step(q, 1);
      } else if (k.UnicodeChar == u'-') {
        step(q, -1);
      }
    }
    return true;
  }
};

// Waits on the console's key event as a firmware browser does, so a terminal's keys reach the page and a
// key script that runs out ends the run with the usual key-wait diagnostic.
bool waitForKey(Firmware &firmware, EFI_INPUT_KEY &key) {
  // Blocks in WaitForEvent on the single console key event; a failed wait or a failed read returns
  // false, which leaves the page loop.
  EFI_BOOT_SERVICES *bs = firmware.systemTable()->BootServices;
  EFI_EVENT waitForKey = firmware.conIn().protocol()->WaitForKey;
  UINTN index = 0;
  if (bs->WaitForEvent(1, &waitForKey, &index) != EFI_SUCCESS)
    return false;
  return firmware.conIn().read(&key) == EFI_SUCCESS;
}

} // namespace

// Returns true only when the page loop ran to its end and the browser was closed; an empty
// form-set list, a failed open or an abnormal run outcome leaves it false.
bool runSetupConsole(Firmware &firmware, std::string &log) {
  ConsoleBrowser console{firmware, SetupBrowser(firmware), {}, 0, log};
  auto sets = console.browser.formSets();
  if (sets.empty()) {
    log += "setup: no form set of the platform-setup class\n";
    return false;
  }
  bool done = false;
  // Opening and the key loop run inside Firmware::run because open(), change() and save() call
  // into driver code; a non-Returned outcome is logged with its reason.
  auto outcome = firmware.run([&] {
    if (console.browser.open(sets.front().title) != EFI_SUCCESS) {
      log += "setup: \"" + sets.front().title + "\" could not be opened\n";
      return;
    }
    log += "setup: opened \"" + sets.front().title + "\"\n";
    // The first form of the set is the root of the form path that Esc unwinds.
    console.forms.push_back(console.browser.formSet().forms.front().id);
    bool open = true;
    while (open) {
      console.draw();
      EFI_INPUT_KEY k{};
      if (!waitForKey(firmware, k))
        break;
      open = console.key(k);
    }
    console.browser.close();
    done = true;
  });
  if (outcome.kind != BootOutcome::Kind::Returned)
    log += "setup: " + outcome.reason + "\n";
  log += "setup: left\n";
  return done;
}

} // namespace vp
