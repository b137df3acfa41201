// The common-flash check (44h) and the OEM secure flash (4Ch), written from
// the call contract alone.
//
// 44h: ESI = the request (803 bytes of items: a tag, its value, FFh), EDI =
// ESI + 803 = the switch area (256 bytes: tokens each ended by a zero byte,
// then FFh). The reply goes to the first 6 bytes of the switch area: the
// allowed word (1 allows), the message number and the action word.
//
// 4Ch: ECX = the image size, ESI = the descriptor list (count, zero, 2048
// pairs of u64 length and address, as the secure capsule's), EDI = the
// action (1 validate, 0 flash). A list of one descriptor at address 0 is the
// platform probe. The result: ECX low byte = the action the tool ends with,
// AH bit 0 valid, bit 1 go on with the normal flash, bit 2 flash completed;
// status 20h when the image does not fit the hardware configuration.
#include "VirtualPlatform/Devices/Qelsa/QelsaOemFlash.h"

#include "VirtualPlatform/Devices/Qelsa/QelsaConfig.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Profiles/Profile.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"

namespace vp::qelsa {

namespace {

constexpr int eax = 0, ecx = 2, esi = 4, edi = 5;
constexpr const char *oemSection = "qelsa.oem";

constexpr uint32_t requestSize = 803;
constexpr uint32_t switchAreaSize = 256;
constexpr uint32_t replySize = 6;
constexpr uint8_t itemEnd = 0xFF;
constexpr uint8_t tagAc = 1, tagBattery = 2, tagCharge = 3, tagCurrentVersion = 4, tagNewVersion = 5,
                  tagCurrentModel = 6, tagNewModel = 7;
constexpr size_t versionMax = 100, modelMax = 300;

constexpr uint32_t actionFlash = 0, actionValidate = 1;
constexpr uint8_t flagValid = 0x01, flagContinue = 0x02, flagCompleted = 0x04;
constexpr uint8_t statusHardware = 0x20;

void setStatus(Registers &r, uint8_t status) {
  r[eax] = (r[eax] & ~0xFFu) | status;
}
void setAh(Registers &r, uint8_t ah) {
  r[eax] = (r[eax] & ~0xFF00u) | (uint32_t{ah} << 8);
}
uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint64_t get64(const std::vector<uint8_t> &b, size_t at) {
  return get32(b, at) | uint64_t{get32(b, at + 4)} << 32;
}

/// The items of a 44h request; none when one is malformed or runs past the area.
std::optional<CommonFlashRequest> parseRequest(const std::vector<uint8_t> &area) {
  CommonFlashRequest request;
  size_t at = 0;
  // Items end at the area's end or at a byte that is no tag (the zeroed rest).
  while (at < area.size() && area[at] >= tagAc && area[at] <= tagNewModel) {
    uint8_t tag = area[at++];
    size_t end = at;
    while (end < area.size() && area[end] != itemEnd)
      ++end;
    if (end == area.size())
      return std::nullopt;
    std::string value(area.begin() + static_cast<std::ptrdiff_t>(at), area.begin() + static_cast<std::ptrdiff_t>(end));
    at = end + 1;
    bool byteItem = tag <= tagCharge;
    size_t limit = byteItem ? 1 : (tag <= tagNewVersion ? versionMax : modelMax);
    if ((byteItem && value.size() != 1) || value.size() > limit)
      return std::nullopt;
    uint8_t byte = byteItem ? static_cast<uint8_t>(value[0]) : 0;
    switch (tag) {
    case tagAc:
      request.ac = byte;
      break;
    case tagBattery:
      request.battery = byte;
      break;
    case tagCharge:
      request.charge = byte;
      break;
    case tagCurrentVersion:
      request.currentVersion = value;
      break;
    case tagNewVersion:
      request.newVersion = value;
      break;
    case tagCurrentModel:
      request.currentModel = value;
      break;
    default:
      request.newModel = value;
    }
  }
  return request;
}

/// The tokens of the switch area, each ended by a zero byte, up to FFh; none when the end is missing.
std::optional<std::vector<std::string>> parseSwitches(const std::vector<uint8_t> &area) {
  std::vector<std::string> tokens;
  size_t at = 0;
  while (at < area.size() && area[at] != itemEnd) {
    size_t end = at;
    while (end < area.size() && area[end] != 0)
      ++end;
    if (end == area.size())
      return std::nullopt;
    tokens.emplace_back(area.begin() + static_cast<std::ptrdiff_t>(at),
                        area.begin() + static_cast<std::ptrdiff_t>(end));
    at = end + 1;
  }
  if (at == area.size())
    return std::nullopt;
  return tokens;
}

bool allowed(const OemFlashConfig &oem, const CommonFlashRequest &request) {
  switch (oem.commonVerdict) {
  case CommonVerdict::Allow:
    return true;
  case CommonVerdict::Refuse:
    return false;
  case CommonVerdict::AcRequired:
    return request.ac.value_or(0) == 1;
  case CommonVerdict::SameModel:
    return request.currentModel == request.newModel;
  }
  return false;
}

CommonVerdict commonVerdict(const std::string &name) {
  if (name == "refuse")
    return CommonVerdict::Refuse;
  if (name == "ac_required")
    return CommonVerdict::AcRequired;
  if (name == "same_model")
    return CommonVerdict::SameModel;
  return CommonVerdict::Allow;
}

OemImageVerdict imageVerdict(const std::string &name) {
  if (name == "refuse")
    return OemImageVerdict::Refuse;
  if (name == "refuse_continue")
    return OemImageVerdict::RefuseContinue;
  if (name == "hardware")
    return OemImageVerdict::Hardware;
  if (name == "incomplete")
    return OemImageVerdict::Incomplete;
  return OemImageVerdict::Accept;
}

} // namespace

void declareOemFlash(ProfileSchema &schema) {
  schema.declare(
      {oemSection,
       false,
       {KeyRule::flag("common"), KeyRule::choice("common.verdict", {"allow", "refuse", "ac_required", "same_model"}),
        KeyRule::number("common.message", 0, 0xFFFF), KeyRule::number("common.action", 0, 0xFFFF),
        KeyRule::flag("secure"),
        KeyRule::choice("secure.verdict", {"accept", "refuse", "refuse_continue", "hardware", "incomplete"}),
        KeyRule::number("secure.action", 0, 0xFF)},
       {}});
}

void readOemFlash(const ProfileData &profile, OemFlashConfig &config) {
  const auto *s = profile.section(oemSection);
  if (s == nullptr)
    return;
  config.common = s->flag("common", false);
  config.commonVerdict = commonVerdict(s->text("common.verdict", "allow"));
  config.commonMessage = static_cast<uint16_t>(s->number("common.message", 0));
  config.commonAction = static_cast<uint16_t>(s->number("common.action", config.commonAction));
  config.secure = s->flag("secure", false);
  config.imageVerdict = imageVerdict(s->text("secure.verdict", "accept"));
  config.secureAction = static_cast<uint8_t>(s->number("secure.action", 0));
}

void QelsaFirmware::commonFlashCheck(Registers &r) {
  auto &oem = config_.oemFlash;
  if (r[edi] != r[esi] + requestSize) {
    setStatus(r, statusFailed);
    return;
  }
  auto request = parseRequest(guestRead(r[esi], requestSize));
  auto switchArea = guestRead(r[edi], switchAreaSize);
  auto switches = parseSwitches(switchArea);
  if (!request || !switches) {
    setStatus(r, statusFailed);
    return;
  }
  request->switches = std::move(*switches);
  bool allow = allowed(oem, *request);
  oem.requests.push_back(std::move(*request));
  std::vector<uint8_t> reply(replySize, 0);
  uint16_t words[] = {static_cast<uint16_t>(allow ? 1 : 0), allow ? uint16_t{0} : oem.commonMessage, oem.commonAction};
  for (size_t i = 0; i < 3; ++i) {
    reply[2 * i] = static_cast<uint8_t>(words[i]);
    reply[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  guestWrite(r[edi], reply);
  setStatus(r, statusSuccess);
}

void QelsaFirmware::oemSecureFlash(Registers &r) {
  auto &oem = config_.oemFlash;
  uint32_t total = r[ecx], action = r[edi];
  auto list = guestRead(r[esi], descriptorListSize);
  if ((action != actionFlash && action != actionValidate) || total == 0) {
    setStatus(r, statusFailed);
    return;
  }
  // The probe names no memory: a secure platform answers it and no more.
  if (action == actionValidate && get32(list, 0) == 1 && get64(list, descriptorHead + 8) == 0) {
    setAh(r, 0);
    setStatus(r, statusSuccess);
    return;
  }
  std::vector<uint8_t> image;
  if (!gatherDescriptors(list, total, image)) {
    setStatus(r, statusFailed);
    return;
  }
  auto &part = flash(currentRom_);
  r[ecx] = (r[ecx] & ~0xFFu) | oem.secureAction;
  if (oem.imageVerdict == OemImageVerdict::Hardware) {
    setAh(r, 0);
    setStatus(r, statusHardware);
    return;
  }
  // Only a whole image of the part, as the profile judges it, is valid.
  bool valid = image.size() == total && total == part.size() && oem.imageVerdict != OemImageVerdict::Refuse &&
               oem.imageVerdict != OemImageVerdict::RefuseContinue;
  uint8_t flags = valid ? flagValid : (oem.imageVerdict == OemImageVerdict::RefuseContinue ? flagContinue : 0);
  if (action == actionValidate) {
    oem.imageVerdicts.push_back(valid);
  } else if (valid && oem.imageVerdict == OemImageVerdict::Accept) {
    part.write(0, image);
    ++oem.imagesWritten;
    flags |= flagCompleted;
  }
  setAh(r, flags);
  setStatus(r, statusSuccess);
}

} // namespace vp::qelsa
