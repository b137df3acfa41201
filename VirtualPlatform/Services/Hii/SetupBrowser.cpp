/*
 * Drives a driver's setup pages the way a form browser would. formSets lists registered form sets
 * whose class GUIDs include the platform setup class. open picks one by English title, parses the
 * list's first form package, loads the driver's current values from its config access protocol
 * into values_, and publishes that buffer as the HII browser storage. Questions are then read with
 * value, suppressed and grayed, changed with change, reset with loadDefaults, and written back
 * whole with save. open calls close first, so one browser holds at most one form set at a time.
 */
#include "VirtualPlatform/Services/Hii/SetupBrowser.h"

#include <cstring>

#include <Protocol/DevicePath.h>

#include "VirtualPlatform/Machine/RunEnd.h"
#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/Hii/ConfigString.h"
#include "VirtualPlatform/Services/Hii/HiiServices.h"

namespace vp {

namespace {

const EFI_GUID configAccessGuid = EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID;
const EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
// Compared byte by byte with each class GUID of a form set.
const uint8_t platformSetupClass[16] = {0x71, 0x99, 0x03, 0x93, 0x45, 0x85, 0x04, 0x4b,
                                        0xb4, 0x5e, 0x32, 0xeb, 0x83, 0x26, 0x04, 0x0e};
// Question flag bit that sends changes through the driver's Callback.
constexpr uint8_t flagCallback = 0x04;
// Choice flag bit marking the default choice.
constexpr uint8_t optionDefault = 0x10;
constexpr uint8_t opOneOf = 0x05, opNumeric = 0x07, opSuppressIf = 0x0A;

// Characters outside ASCII become '?'.
std::string narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text)
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

/// The device path bytes on a handle, end node included.
std::vector<uint8_t> devicePathBytes(Firmware &firmware, EFI_HANDLE handle) {
  // Copies nodes by their 16-bit length at bytes 2-3. It stops after the node with type 0x7F and
  // subtype 0xFF, at a length under 4, or after 64 nodes. A handle without a device path gives an
  // empty vector.
  auto *path = static_cast<const uint8_t *>(firmware.handles().interfaceOf(handle, devicePathGuid));
  std::vector<uint8_t> bytes;
  for (size_t guard = 0; path != nullptr && guard < 64; ++guard) {
    size_t length = path[2] | path[3] << 8;
    if (length < 4)
      break;
    bytes.insert(bytes.end(), path, path + length);
    if (path[0] == 0x7F && path[1] == 0xFF)
      break;
    path += length;
  }
  return bytes;
}

// A null buffer is ignored.
void freePool(Firmware &firmware, void *buffer) {
  if (buffer != nullptr)
    firmware.freePool(buffer);
}

} // namespace

// hii_ is fixed at construction and may be nullptr, in which case formSets and text return empty
// results.
SetupBrowser::SetupBrowser(Firmware &firmware) : firmware_(firmware), hii_(hiiServices(firmware)) {}

std::vector<FormSetEntry> SetupBrowser::formSets() const {
  std::vector<FormSetEntry> out;
  if (hii_ == nullptr)
    return out;
  for (const auto &list : hii_->packageLists()) {
    for (const auto &package : list.forms) {
      // Every form package of every list is parsed, and a malformed one throws out of formSets.
      auto set = hii::readFormPackage(package.data());
      bool setupClass = false;
      for (const auto &guid : set.classGuids)
        setupClass |= std::memcmp(guid.data(), platformSetupClass, 16) == 0;
      if (!setupClass)
        continue;
      FormSetEntry entry;
      entry.handle = list.handle;
      // Titles are looked up in "en-US" only; a missing string gives an empty title.
      entry.title = narrow(hii_->string(list.handle, "en-US", set.title).value_or(u""));
      std::memcpy(&entry.guid, set.guid, sizeof entry.guid);
      out.push_back(entry);
    }
  }
  return out;
}

std::string SetupBrowser::text(uint16_t id) const {
  if (hii_ == nullptr)
    return {};
  return narrow(hii_->string(handle_, "en-US", id).value_or(u""));
}

EFI_STATUS SetupBrowser::open(const std::string &title) {
  close();
  for (const auto &entry : formSets()) {
    // The first form set whose title matches is opened.
    if (entry.title != title)
      continue;
    const HiiPackageList *list = hii_->find(entry.handle);
    handle_ = entry.handle;
    form_ = hii::readFormPackage(list->forms.front().data());
    driver_ = list->driverHandle;
    config_ = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(firmware_.handles().interfaceOf(driver_, configAccessGuid));
    if (config_ == nullptr)
      return EFI_NOT_FOUND;
    // Sized from the variable store and zeroed, so bytes the driver does not return stay 0.
    values_.assign(form_.varStore.size, 0);
    EFI_STRING progress = nullptr, results = nullptr;
    // A null request asks for the driver's whole configuration. The results come back in pool
    // memory and are freed right after the conversion.
    EFI_STATUS status = config_->ExtractConfig(config_, nullptr, &progress, &results);
    if (status != EFI_SUCCESS)
      return status;
    auto loaded = hii::configToBlock(results, values_);
    freePool(firmware_, results);
    if (loaded.status != EFI_SUCCESS)
      return loaded.status;
    BrowserStorage storage;
    std::memcpy(&storage.guid, form_.varStore.guid, sizeof storage.guid);
    storage.name.assign(form_.varStore.name.begin(), form_.varStore.name.end());
    // BrowserCallback reads and writes values_ through this pointer, and close withdraws it.
    storage.values = &values_;
    hii_->setBrowserStorage(storage);
    // RETRIEVE is sent only after the storage is published, so the driver can reach the values
    // through BrowserCallback during the call.
    for (const auto &q : form_.questions) {
      if (q.op != 0x0F && (q.flags & flagCallback)) {
        EFI_IFR_TYPE_VALUE v{};
        EFI_BROWSER_ACTION_REQUEST request = 0;
        callback(EFI_BROWSER_ACTION_RETRIEVE, q.id, static_cast<uint8_t>(q.sizeFlags & 3), &v, &request);
      }
    }
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

// Returns the first question with this id; reference questions are included.
const hii::IfrQuestion *SetupBrowser::question(uint16_t id) const {
  for (const auto &q : form_.questions)
    if (q.id == id)
      return &q;
  return nullptr;
}

// Reference questions are skipped because they have no stored value.
const hii::IfrQuestion *SetupBrowser::questionAt(uint16_t offset) const {
  for (const auto &q : form_.questions)
    if (q.op != 0x0F && q.offset == offset)
      return &q;
  return nullptr;
}

// Example: a condition on question 5 with value 1, while question 5's byte is 0, holds. A question
// that does not exist never holds.
bool SetupBrowser::holds(const hii::IfrCondition &c) const {
  const auto *control = question(c.question);
  // The condition is NOT(question == value).
  return control != nullptr && value(control->offset, control->width()) != c.value;
}

bool SetupBrowser::suppressed(const hii::IfrQuestion &q) const {
  for (const auto &c : q.conditions)
    if (c.op == opSuppressIf && holds(c))
      return true;
  return false;
}

// Any condition that is not suppress-if counts as gray-out.
bool SetupBrowser::grayed(const hii::IfrQuestion &q) const {
  for (const auto &c : q.conditions)
    if (c.op != opSuppressIf && holds(c))
      return true;
  return false;
}

// Bytes past the end of the buffer read as 0.
uint32_t SetupBrowser::value(uint16_t offset, unsigned width) const {
  uint32_t v = 0;
  for (unsigned i = 0; i < width && offset + i < values_.size(); ++i)
    v |= uint32_t{values_[offset + i]} << (8 * i);
  return v;
}

EFI_STATUS SetupBrowser::callback(EFI_BROWSER_ACTION action, uint16_t questionId, uint8_t type,
                                  EFI_IFR_TYPE_VALUE *value, EFI_BROWSER_ACTION_REQUEST *request) {
  // Returns EFI_NOT_READY until open has found the driver's config access protocol, and again
  // after close.
  if (config_ == nullptr)
    return EFI_NOT_READY;
  return config_->Callback(config_, action, questionId, type, value, request);
}

EFI_STATUS SetupBrowser::change(uint16_t questionId, uint32_t newValue) {
  const auto *q = question(questionId);
  if (q == nullptr || q->op == 0x0F)
    return EFI_NOT_FOUND;
  // values_.at throws if the question reaches past the buffer.
  auto store = [&] {
    for (unsigned i = 0; i < q->width(); ++i)
      values_.at(q->offset + i) = static_cast<uint8_t>(newValue >> (8 * i));
  };
  if (!(q->flags & flagCallback)) {
    store();
    return EFI_SUCCESS;
  }
  // As a firmware browser does: CHANGING sees the old value in the storage and the new one in Value, and may
  // refuse it; the value is stored before CHANGED.
  EFI_IFR_TYPE_VALUE v{};
  v.u32 = newValue;
  EFI_BROWSER_ACTION_REQUEST request = 0;
  EFI_STATUS status =
      callback(EFI_BROWSER_ACTION_CHANGING, questionId, static_cast<uint8_t>(q->sizeFlags & 3), &v, &request);
  if (status != EFI_SUCCESS)
    return status;
  // The value is stored only if CHANGING succeeded. CHANGED's status is returned, and the value
  // stays stored even if CHANGED fails.
  store();
  return callback(EFI_BROWSER_ACTION_CHANGED, questionId, static_cast<uint8_t>(q->sizeFlags & 3), &v, &request);
}

EFI_STATUS SetupBrowser::loadDefaults() {
  for (const auto &q : form_.questions) {
    // The last choice flagged as default overrides numericDefault; reference questions are skipped
    // only after this is worked out.
    std::optional<uint32_t> d = q.numericDefault;
    for (const auto &c : q.choices)
      if (c.flags & optionDefault)
        d = c.value;
    if (q.op != opOneOf && q.op != opNumeric)
      continue;
    // Questions with no default keep their current bytes.
    if (d)
      for (unsigned i = 0; i < q.width(); ++i)
        values_.at(q.offset + i) = static_cast<uint8_t>(*d >> (8 * i));
  }
  // The second pass runs after every default has been stored. The first failing callback stops it
  // and its status is returned, with the buffer already holding the defaults.
  for (const auto &q : form_.questions) {
    if (q.op == 0x0F || !(q.flags & flagCallback))
      continue;
    EFI_IFR_TYPE_VALUE v{};
    EFI_BROWSER_ACTION_REQUEST request = 0;
    EFI_STATUS status =
        callback(EFI_BROWSER_ACTION_DEFAULT_STANDARD, q.id, static_cast<uint8_t>(q.sizeFlags & 3), &v, &request);
    if (status != EFI_SUCCESS)
      return status;
  }
  return EFI_SUCCESS;
}

std::u16string SetupBrowser::header() const {
  EFI_GUID guid;
  std::memcpy(&guid, form_.varStore.guid, sizeof guid);
  std::u16string name(form_.varStore.name.begin(), form_.varStore.name.end());
  // Includes the driver handle's device path, unlike BrowserCallback's header, which uses an empty
  // path.
  return hii::makeHeader(guid, name, devicePathBytes(firmware_, driver_));
}

EFI_STATUS SetupBrowser::save() {
  if (config_ == nullptr)
    return EFI_NOT_READY;
  std::u16string request = header() + u"&OFFSET=0&WIDTH=";
  std::u16string width;
  // Same hex width as in BrowserCallback; for example, a 300-byte buffer gives "12c".
  for (size_t rest = values_.size(); rest != 0 || width.empty(); rest >>= 4)
    width.insert(width.begin(), u"0123456789abcdef"[rest & 0xF]);
  auto response = hii::blockToConfig(request + width, values_);
  if (response.status != EFI_SUCCESS)
    return response.status;
  EFI_STRING progress = nullptr;
  // progress is discarded, and RouteConfig's status is returned as is.
  return config_->RouteConfig(config_, response.text.data(), &progress);
}

// handle_ and form_ are kept. Clearing config_ makes callback and save return EFI_NOT_READY.
void SetupBrowser::close() {
  if (hii_ != nullptr)
    hii_->setBrowserStorage(std::nullopt);
  config_ = nullptr;
  values_.clear();
}

} // namespace vp
