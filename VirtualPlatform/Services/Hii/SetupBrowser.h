// A form browser over the HII database, driven from the host: it lists the
// form sets of the platform-setup class, opens one, keeps the page's
// uncommitted values (what BrowserCallback serves), changes questions with
// the driver's Callback around them, loads defaults (F9), saves through the
// driver's RouteConfig (F10) and leaves (Esc).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Protocol/HiiConfigAccess.h>
#include <Uefi.h>

#include "VirtualPlatform/Services/Hii/IfrReader.h"

namespace vp {

class Firmware;
class HiiServices;

struct FormSetEntry {
  uint64_t handle = 0;
  std::string title;
  EFI_GUID guid{};
};

class SetupBrowser {
public:
  explicit SetupBrowser(Firmware &firmware);

  /// Form sets of the platform-setup class, in database order.
  std::vector<FormSetEntry> formSets() const;
  /// Opens a form set by title: reads its storage through ExtractConfig and
  /// lets the driver fill in its interactive questions (RETRIEVE).
  EFI_STATUS open(const std::string &title);
  bool isOpen() const { return config_ != nullptr; }
  const hii::IfrFormSet &formSet() const { return form_; }
  std::string text(uint16_t id) const;
  const hii::IfrQuestion *question(uint16_t id) const;
  const hii::IfrQuestion *questionAt(uint16_t offset) const;
  /// A question is hidden (suppress-if) or grayed (gray-out-if) for the current values.
  bool suppressed(const hii::IfrQuestion &q) const;
  bool grayed(const hii::IfrQuestion &q) const;

  uint32_t value(uint16_t offset, unsigned width) const;
  const std::vector<uint8_t> &values() const { return values_; }
  /// Sets a question's value, with CHANGING and CHANGED callbacks for interactive questions.
  EFI_STATUS change(uint16_t questionId, uint32_t value);
  /// F9: the form's defaults, then DEFAULT_STANDARD for each interactive question.
  EFI_STATUS loadDefaults();
  /// F10: the whole storage through the driver's RouteConfig.
  EFI_STATUS save();
  /// Esc: forget the uncommitted values.
  void close();

  /// Calls the driver's Callback as the browser would (values kept in sync).
  EFI_STATUS callback(EFI_BROWSER_ACTION action, uint16_t questionId, uint8_t type, EFI_IFR_TYPE_VALUE *value,
                      EFI_BROWSER_ACTION_REQUEST *request);
  EFI_HII_CONFIG_ACCESS_PROTOCOL *configAccess() const { return config_; }
  std::u16string header() const;

private:
  bool holds(const hii::IfrCondition &c) const;

  Firmware &firmware_;
  HiiServices *hii_ = nullptr;
  uint64_t handle_ = 0;
  hii::IfrFormSet form_;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *config_ = nullptr;
  EFI_HANDLE driver_ = nullptr;
  std::vector<uint8_t> values_;
};

} // namespace vp
