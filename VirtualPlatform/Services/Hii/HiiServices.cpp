/*
 * Implements the HII database, string, configuration routing and form browser protocol tables as
 * EFIAPI functions. Each function looks up the current machine's HiiServices device and forwards
 * to it, and many entries only return a fixed status. add parses a package list's raw bytes into
 * an HiiPackageList: form packages are copied whole and string packages are decoded into
 * per-language string vectors. The string protocol reads and writes those vectors, and the routing
 * and browser entries convert between config strings and byte blocks through hii::blockToConfig
 * and hii::configToBlock. install empties the device's state and installs all four tables.
 */
#include "VirtualPlatform/Services/Hii/HiiServices.h"

#include <cstring>

#include <Protocol/FormBrowser2.h>
#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiString.h>

#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"
#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/Hii/ConfigString.h"

namespace vp {

namespace {

// GUIDs under which install publishes the four protocol tables below.
const EFI_GUID databaseGuid = EFI_HII_DATABASE_PROTOCOL_GUID;
const EFI_GUID stringGuid = EFI_HII_STRING_PROTOCOL_GUID;
const EFI_GUID routingGuid = EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID;
const EFI_GUID browserGuid = EFI_FORM_BROWSER2_PROTOCOL_GUID;

// Package framing, read from the bytes (independent of the drivers' headers).
constexpr size_t listHeaderBytes = 20;
// Package type values, taken from the top byte of each package's first word; add acts only on
// these three and steps over every other type.
constexpr uint8_t packageForms = 0x02, packageStrings = 0x04, packageEnd = 0xDF;
// The only string block types readStrings accepts: any other block type makes it return false.
constexpr uint8_t blockEnd = 0x00, blockUcs2 = 0x14;

// Little-endian reads that work at any alignment; for example, le32 over bytes 01 02 00 00 gives
// 0x201.
uint32_t le32(const uint8_t *p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const uint8_t *p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Every protocol entry point reaches its state through here. It is nullptr when no machine is
// current or the machine has no HiiServices device, and each entry point turns that into a status.
HiiServices *services() {
  Machine *machine = Machine::currentOrNull();
  return machine == nullptr ? nullptr : machine->findDevice<HiiServices>();
}

/// Reads a string package's UCS-2 blocks; false when it holds anything else.
bool readStrings(const uint8_t *package, size_t length, std::string &language, std::vector<std::u16string> &out) {
  // 47 is the smallest usable header: the language name starts at offset 46 and needs room for at
  // least one byte.
  if (length < 47)
    return false;
  uint32_t headerSize = le32(package + 4), info = le32(package + 8);
  // The header size and the offset where blocks start must both lie inside the package.
  if (headerSize > length || info >= length || headerSize < 47)
    return false;
  // The language stops at its first NUL or at the header's end, whichever comes first, so a name
  // with no terminator inside the header is still bounded.
  language.assign(reinterpret_cast<const char *>(package + 46),
                  strnlen(reinterpret_cast<const char *>(package + 46), headerSize - 46));
  size_t at = info;
  // Strings are appended in block order, so id n ends up at out[n-1]. Example: blocks 14 41 00 00
  // 00 then 00 give one string "A": the type byte, 'A', the 16-bit terminator, then the end block.
  while (at < length && package[at] != blockEnd) {
    if (package[at] != blockUcs2)
      return false;
    std::u16string text;
    for (at += 1; at + 1 < length && le16(package + at) != 0; at += 2)
      text.push_back(static_cast<char16_t>(le16(package + at)));
    // The bytes ran out before a 16-bit terminator was found.
    if (at + 1 >= length)
      return false;
    at += 2;
    out.push_back(std::move(text));
  }
  // True only if the end block's own byte lies inside the package.
  return at < length;
}

// On any failure from add, *handle is set to nullptr; on success the handle is the numeric value
// from add, cast to a pointer.
EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL *, const EFI_HII_PACKAGE_LIST_HEADER *list,
                                 EFI_HANDLE driver, EFI_HII_HANDLE *handle) {
  auto *hii = services();
  if (hii == nullptr || list == nullptr || handle == nullptr)
    return EFI_INVALID_PARAMETER;
  uint64_t value = 0;
  EFI_STATUS status = hii->add(list, driver, &value);
  *handle = status == EFI_SUCCESS ? reinterpret_cast<EFI_HII_HANDLE>(value) : nullptr;
  return status;
}

// remove records the handle even when no list matches it.
EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE handle) {
  auto *hii = services();
  return hii == nullptr ? EFI_NOT_FOUND : hii->remove(reinterpret_cast<uint64_t>(handle));
}

// Updating is not offered: EFI_UNSUPPORTED whatever the arguments.
EFI_STATUS EFIAPI UpdatePackageList(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE,
                                    const EFI_HII_PACKAGE_LIST_HEADER *) {
  return EFI_UNSUPPORTED;
}

// The type and GUID filters are ignored, so every list is reported. Callers first pass a short
// *length to learn the size; for example, three lists on a 64-bit build need 24 bytes. With no
// lists at all, EFI_NOT_FOUND is returned before any size check.
EFI_STATUS EFIAPI ListPackageLists(const EFI_HII_DATABASE_PROTOCOL *, UINT8, const EFI_GUID *, UINTN *length,
                                   EFI_HII_HANDLE *handles) {
  auto *hii = services();
  if (hii == nullptr || length == nullptr)
    return EFI_INVALID_PARAMETER;
  UINTN needed = hii->packageLists().size() * sizeof(EFI_HII_HANDLE);
  if (needed == 0)
    return EFI_NOT_FOUND;
  if (*length < needed || handles == nullptr) {
    *length = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Handles come out in registration order, because remove erases from lists_ without reordering
  // it.
  for (size_t i = 0; i < hii->packageLists().size(); ++i)
    handles[i] = reinterpret_cast<EFI_HII_HANDLE>(hii->packageLists()[i].handle);
  *length = needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ExportPackageLists(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE, UINTN *,
                                     EFI_HII_PACKAGE_LIST_HEADER *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI RegisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL *, UINT8, const EFI_GUID *,
                                        EFI_HII_DATABASE_NOTIFY, EFI_HII_DATABASE_NOTIFY_TYPE, EFI_HANDLE *) {
  return EFI_UNSUPPORTED;
}
// Notifications and keyboard layouts are not kept, so these entries report EFI_NOT_FOUND.
EFI_STATUS EFIAPI UnregisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL *, EFI_HANDLE) {
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI FindKeyboardLayouts(const EFI_HII_DATABASE_PROTOCOL *, UINT16 *, EFI_GUID *) {
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI GetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL *, const EFI_GUID *, UINT16 *, VOID *) {
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI SetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL *, const EFI_GUID *) {
  return EFI_NOT_FOUND;
}
// An unknown handle gives EFI_INVALID_PARAMETER here, not EFI_NOT_FOUND.
EFI_STATUS EFIAPI GetPackageListHandle(const EFI_HII_DATABASE_PROTOCOL *, EFI_HII_HANDLE handle, EFI_HANDLE *driver) {
  auto *hii = services();
  const HiiPackageList *list = hii == nullptr ? nullptr : hii->find(reinterpret_cast<uint64_t>(handle));
  if (list == nullptr || driver == nullptr)
    return EFI_INVALID_PARAMETER;
  *driver = list->driverHandle;
  return EFI_SUCCESS;
}

// Positional initialiser: the order must match the member order of the protocol structure.
EFI_HII_DATABASE_PROTOCOL databaseProtocol = {NewPackageList,          RemovePackageList,   UpdatePackageList,
                                              ListPackageLists,        ExportPackageLists,  RegisterPackageNotify,
                                              UnregisterPackageNotify, FindKeyboardLayouts, GetKeyboardLayout,
                                              SetKeyboardLayout,       GetPackageListHandle};

// Strings exist only as registered in string packages, so none can be added.
EFI_STATUS EFIAPI NewString(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE, EFI_STRING_ID *, const CHAR8 *,
                            const CHAR16 *, const EFI_STRING, const EFI_FONT_INFO *) {
  return EFI_UNSUPPORTED;
}

// Id 0 is rejected because ids start at 1. An unknown handle and a missing language or id both
// give EFI_NOT_FOUND. The size counts the terminator, so "Ab" needs 6 bytes. Font info is never
// written.
EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL *, const CHAR8 *language, EFI_HII_HANDLE handle,
                            EFI_STRING_ID id, EFI_STRING string, UINTN *size, EFI_FONT_INFO **) {
  auto *hii = services();
  if (hii == nullptr || language == nullptr || size == nullptr || id == 0)
    return EFI_INVALID_PARAMETER;
  if (hii->find(reinterpret_cast<uint64_t>(handle)) == nullptr)
    return EFI_NOT_FOUND;
  auto text = hii->string(reinterpret_cast<uint64_t>(handle), language, id);
  if (!text)
    return EFI_NOT_FOUND;
  UINTN needed = (text->size() + 1) * sizeof(char16_t);
  if (*size < needed || string == nullptr) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(string, text->c_str(), needed);
  *size = needed;
  return EFI_SUCCESS;
}

// The call is recorded before any check, so setStrings() also lists calls that fail.
EFI_STATUS EFIAPI SetString(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE handle, EFI_STRING_ID id,
                            const CHAR8 *language, const EFI_STRING string, const EFI_FONT_INFO *) {
  auto *hii = services();
  if (hii == nullptr || language == nullptr || string == nullptr)
    return EFI_INVALID_PARAMETER;
  hii->recordSetString(language, id);
  HiiPackageList *list = hii->findMutable(reinterpret_cast<uint64_t>(handle));
  if (list == nullptr)
    return EFI_NOT_FOUND;
  // The language must exactly match a string package's language.
  auto strings = list->strings.find(language);
  if (strings == list->strings.end())
    return EFI_INVALID_LANGUAGE;
  // Only existing ids can be replaced; the string vector never grows.
  if (id == 0 || id > strings->second.size())
    return EFI_NOT_FOUND;
  // Copies the caller's CHAR16 text up to its terminator.
  strings->second[id - 1] = string;
  return EFI_SUCCESS;
}

// Languages are joined with ';' in package order. For example, en-US and fr-FR give "en-US;fr-FR"
// and a size of 12. A list with no string packages gives "" and a size of 1.
EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE handle, CHAR8 *languages, UINTN *size) {
  auto *hii = services();
  if (hii == nullptr || size == nullptr)
    return EFI_INVALID_PARAMETER;
  const HiiPackageList *list = hii->find(reinterpret_cast<uint64_t>(handle));
  if (list == nullptr)
    return EFI_NOT_FOUND;
  std::string joined;
  for (const auto &language : list->languages)
    joined += (joined.empty() ? "" : ";") + language;
  if (*size < joined.size() + 1 || languages == nullptr) {
    *size = joined.size() + 1;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(languages, joined.c_str(), joined.size() + 1);
  *size = joined.size() + 1;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetSecondaryLanguages(const EFI_HII_STRING_PROTOCOL *, EFI_HII_HANDLE, const CHAR8 *, CHAR8 *,
                                        UINTN *) {
  return EFI_NOT_FOUND;
}

// Positional initialiser, in protocol member order.
EFI_HII_STRING_PROTOCOL stringProtocol = {NewString, GetString, SetString, GetLanguages, GetSecondaryLanguages};

// A null pointer becomes an empty view, so the config helpers never read through null.
std::u16string_view view(const CHAR16 *text) {
  return text == nullptr ? std::u16string_view{} : std::u16string_view(text);
}

/// A pool copy the caller frees with FreePool.
CHAR16 *poolString(const std::u16string &text) {
  void *buffer = nullptr;
  if (Firmware::current().allocatePool(EfiBootServicesData, (text.size() + 1) * sizeof(char16_t), &buffer) !=
      EFI_SUCCESS)
    return nullptr;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return static_cast<CHAR16 *>(buffer);
}

// Nothing is routed to drivers. progress is left at the start of the request, meaning nothing was
// consumed.
EFI_STATUS EFIAPI RoutingExtractConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *, const EFI_STRING request,
                                       EFI_STRING *progress, EFI_STRING *) {
  if (progress != nullptr)
    *progress = request;
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI RoutingExportConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *, EFI_STRING *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI RoutingRouteConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *, const EFI_STRING configuration,
                                     EFI_STRING *progress) {
  if (progress != nullptr)
    *progress = configuration;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI BlockToConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *, const EFI_STRING request, const UINT8 *block,
                                const UINTN blockSize, EFI_STRING *config, EFI_STRING *progress) {
  // When progress itself is valid, it is pointed at the request even on bad parameters.
  if (progress == nullptr || config == nullptr || request == nullptr || block == nullptr) {
    if (progress != nullptr)
      *progress = request;
    return EFI_INVALID_PARAMETER;
  }
  auto text = view(request);
  auto result = hii::blockToConfig(text, {block, blockSize});
  *progress = request + result.progress;
  if (result.status != EFI_SUCCESS)
    return result.status;
  *config = poolString(result.text);
  return *config == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConfigToBlock(const EFI_HII_CONFIG_ROUTING_PROTOCOL *, const EFI_STRING response, UINT8 *block,
                                UINTN *blockSize, EFI_STRING *progress) {
  if (progress == nullptr || blockSize == nullptr || response == nullptr) {
    if (progress != nullptr)
      *progress = response;
    return EFI_INVALID_PARAMETER;
  }
  size_t needed = 0;
  // With no block, a capacity of 0 is passed, so only the needed size comes back.
  auto result = hii::configToBlock(view(response), {block, block == nullptr ? 0 : *blockSize}, &needed);
  *progress = response + result.progress;
  // With a null block, EFI_DEVICE_ERROR from the helper is reported as EFI_BUFFER_TOO_SMALL
  // together with the needed size. With a non-null block, the helper's status is returned
  // unchanged.
  if (result.status == EFI_DEVICE_ERROR && block == nullptr) {
    *blockSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  return result.status;
}

EFI_STATUS EFIAPI GetAltConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *, const EFI_STRING, const EFI_GUID *,
                               const EFI_STRING, const EFI_DEVICE_PATH_PROTOCOL *, const UINT16 *, EFI_STRING *) {
  return EFI_NOT_FOUND;
}

// Positional initialiser, in protocol member order.
EFI_HII_CONFIG_ROUTING_PROTOCOL routingProtocol = {RoutingExtractConfig, RoutingExportConfig, RoutingRouteConfig,
                                                   BlockToConfig,        ConfigToBlock,       GetAltConfig};

// No form is ever displayed.
EFI_STATUS EFIAPI SendForm(const EFI_FORM_BROWSER2_PROTOCOL *, EFI_HII_HANDLE *, UINTN, EFI_GUID *, EFI_FORM_ID,
                           const EFI_SCREEN_DESCRIPTOR *, EFI_BROWSER_ACTION_REQUEST *) {
  return EFI_UNSUPPORTED;
}

/// The edited storage's values, as "OFFSET=0&WIDTH=<size>&VALUE=..." without routing elements.
EFI_STATUS EFIAPI BrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL *, UINTN *size, EFI_STRING results, BOOLEAN retrieve,
                                  const EFI_GUID *guid, const CHAR16 *name) {
  // Works only on the storage set through setBrowserStorage. guid and name are optional filters: a
  // null value matches any storage.
  auto *hii = services();
  // As the firmware's browser: a results buffer is required, even to learn the size.
  if (hii == nullptr || size == nullptr || results == nullptr)
    return EFI_INVALID_PARAMETER;
  const auto &storage = hii->browserStorage();
  if (!storage || storage->values == nullptr ||
      (guid != nullptr && std::memcmp(guid, &storage->guid, sizeof *guid) != 0) ||
      (name != nullptr && storage->name != view(name)))
    return EFI_NOT_FOUND;
  auto &values = *storage->values;
  // The routing header with an empty device path, followed by "00". It is cut off answers and put
  // in front of incoming results, so the helpers always see a full config string.
  std::u16string header = hii::makeHeader(storage->guid, storage->name, std::span<const uint8_t>{}) + u"00";
  if (retrieve) {
    std::u16string width;
    // Lowercase hex of the storage size with at least one digit. Example: 300 gives 'c', then '2',
    // then '1', so "12c"; a size of 0 gives "0".
    for (size_t rest = values.size(); rest != 0 || width.empty(); rest >>= 4)
      width.insert(width.begin(), u"0123456789abcdef"[rest & 0xF]);
    std::u16string request = header + u"&OFFSET=0&WIDTH=" + width;
    auto answer = hii::blockToConfig(request, values);
    if (answer.status != EFI_SUCCESS)
      return answer.status;
    // Drops the header and the single character after it, leaving the body described above.
    std::u16string body = answer.text.substr(header.size() + 1);
    UINTN needed = (body.size() + 1) * sizeof(char16_t);
    // Unlike the other size queries, a non-null results buffer is already required to reach this
    // point.
    if (*size < needed) {
      *size = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(results, body.c_str(), needed);
    *size = needed;
    return EFI_SUCCESS;
  }
  // The write path treats results as a body. It adds a '&' when missing so the body joins the
  // header, and configToBlock writes straight into the vector the storage points at.
  auto body = view(results);
  std::u16string response = header + (body.starts_with(u"&") ? u"" : u"&") + std::u16string(body);
  return hii::configToBlock(response, values).status;
}

// Positional initialiser, in protocol member order.
EFI_FORM_BROWSER2_PROTOCOL browserProtocol = {SendForm, BrowserCallback};

} // namespace

// Linear search over lists_. Returned pointers become invalid once add or remove changes the
// vector.
const HiiPackageList *HiiServices::find(uint64_t handle) const {
  for (const auto &list : lists_)
    if (list.handle == handle)
      return &list;
  return nullptr;
}

// The const_cast is sound because lists_ is a non-const member of this object.
HiiPackageList *HiiServices::findMutable(uint64_t handle) {
  return const_cast<HiiPackageList *>(find(handle));
}

// Same lookup rules as GetString: id 1 is index 0, and id 0 never matches.
std::optional<std::u16string> HiiServices::string(uint64_t handle, const std::string &language, uint16_t id) const {
  const HiiPackageList *list = find(handle);
  if (list == nullptr)
    return std::nullopt;
  auto strings = list->strings.find(language);
  if (strings == list->strings.end() || id == 0 || id > strings->second.size())
    return std::nullopt;
  return strings->second[id - 1];
}

// The total length is read at offset 16, after the 16-byte GUID, and must cover the list header
// plus at least one package header. On any error, lists_ and nextHandle_ stay unchanged.
EFI_STATUS HiiServices::add(const EFI_HII_PACKAGE_LIST_HEADER *header, EFI_HANDLE driver, uint64_t *handle) {
  const auto *bytes = reinterpret_cast<const uint8_t *>(header);
  uint32_t total = le32(bytes + 16);
  if (total < listHeaderBytes + 4)
    return EFI_INVALID_PARAMETER;
  HiiPackageList list;
  std::memcpy(&list.guid, bytes, sizeof list.guid);
  list.driverHandle = driver;
  size_t at = listHeaderBytes;
  bool ended = false;
  while (at + 4 <= total && !ended) {
    uint32_t word = le32(bytes + at);
    // Example: the word 0xDF000004 gives length 4 and the end type.
    uint32_t length = word & 0xFFFFFF;
    uint8_t type = static_cast<uint8_t>(word >> 24);
    // A length under 4 would not cover the package's own header word; a length of 0 would never
    // advance the walk.
    if (length < 4 || at + length > total)
      return EFI_INVALID_PARAMETER;
    if (type == packageForms) {
      list.forms.emplace_back(bytes + at, bytes + at + length);
    } else if (type == packageStrings) {
      std::string language;
      std::vector<std::u16string> strings;
      if (!readStrings(bytes + at, length, language, strings))
        return EFI_INVALID_PARAMETER;
      // If a language appears in two packages, it is listed twice and the later package's strings
      // replace the earlier ones.
      list.languages.push_back(language);
      list.strings[language] = std::move(strings);
    } else if (type == packageEnd) {
      ended = true;
    }
    at += length;
  }
  // A list without an end package is rejected even when every package parsed; bytes after the end
  // package are ignored.
  if (!ended)
    return EFI_INVALID_PARAMETER;
  // Handles count up from nextHandle_ and are never reused, even after remove.
  list.handle = nextHandle_++;
  *handle = list.handle;
  lists_.push_back(std::move(list));
  return EFI_SUCCESS;
}

// Every call is recorded before the search, including calls with unknown handles.
EFI_STATUS HiiServices::remove(uint64_t handle) {
  removed_.push_back(handle);
  for (auto it = lists_.begin(); it != lists_.end(); ++it) {
    if (it->handle == handle) {
      lists_.erase(it);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Besides what reset() clears, this also empties removed_ and setStrings_. All four tables are
// installed through the same handle variable.
void HiiServices::install(Firmware &firmware) {
  lists_.clear();
  removed_.clear();
  setStrings_.clear();
  storage_.reset();
  EFI_HANDLE handle = nullptr;
  firmware.handles().install(&handle, &databaseGuid, &databaseProtocol);
  firmware.handles().install(&handle, &stringGuid, &stringProtocol);
  firmware.handles().install(&handle, &routingGuid, &routingProtocol);
  firmware.handles().install(&handle, &browserGuid, &browserProtocol);
}

void registerHiiServices(ProfileSchema &schema, DeviceRegistry &registry) {
  schema.declare({HiiServices::section, false, {}, {}});
  // The factory ignores the section's contents and the machine, and makes a fresh device each
  // time.
  registry.add(HiiServices::section, [](const ProfileSection &, Machine &) { return std::make_unique<HiiServices>(); });
}

// Unlike the file-local lookup, this goes through the given firmware's machine instead of the
// current one.
HiiServices *hiiServices(Firmware &firmware) {
  return firmware.machine().findDevice<HiiServices>();
}

} // namespace vp
