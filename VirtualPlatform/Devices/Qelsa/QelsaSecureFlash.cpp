// A secure platform's side of the capsule hand-over (48h) and the factory
// copy restore (49h), with the profile section [qelsa.secure].
//
// 48h: ECX = the capsule's total size (0: the probe) in, the follow-up action
// out; ESI = the descriptor list (count, zero, 2048 pairs of u64 length and
// address), EDI = the "$EXT" parameter block (signature, length 9, the
// via-ESP flag), which a firmware that knows it answers with "$EXO" and the
// method it takes (1: the ESP file). The capsule comes from the descriptors
// in place, chunk by chunk through the firmware's image buffer (one
// descriptor naming that buffer), or from "\EFI\Orvane\ovflash.bin" on a
// volume. A capsule whose signature verifies with the platform's key is kept
// and written to the flash part at the next power-on.
//
// The signature is the image tool's own: the capsule ends with "$SGN", the
// length 32 and a 32-byte digest of the bytes before it, taken over the key,
// the bytes and the key again by four FNV-1a lanes.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "VirtualPlatform/Devices/Qelsa/QelsaConfig.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/Profile.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace vp::qelsa {

namespace {

constexpr int eax = 0, ecx = 2, esi = 4, edi = 5;

constexpr uint32_t paramSize = 9;
constexpr std::string_view paramIn = "$EXT";
constexpr std::string_view paramOut = "$EXO";
constexpr std::u16string_view capsuleFile = u"\\EFI\\Orvane\\ovflash.bin";

constexpr std::string_view signatureMark = "$SGN";
constexpr uint32_t digestSize = 32;
constexpr uint32_t trailerSize = 8 + digestSize;
constexpr std::string_view biosTag = "$_WFLASH_BIOSIMG";
constexpr uint32_t blockHeader = 24;

constexpr std::string_view restoreSignature = "$RDI";
constexpr uint32_t restoreSize = 16;
constexpr uint8_t restoreType = 0x04, restoreAction = 0xFE;

void setStatus(Registers &r, uint8_t status) {
  r[eax] = (r[eax] & ~0xFFu) | status;
}

uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

uint64_t get64(const std::vector<uint8_t> &b, size_t at) {
  return get32(b, at) | uint64_t{get32(b, at + 4)} << 32;
}

bool startsWith(const std::vector<uint8_t> &b, size_t at, std::string_view text) {
  return b.size() >= at + text.size() && std::memcmp(b.data() + at, text.data(), text.size()) == 0;
}

std::array<uint8_t, digestSize> digest(const std::vector<uint8_t> &key, std::span<const uint8_t> data) {
  constexpr uint64_t basis = 0xCBF29CE484222325ull, prime = 0x100000001B3ull;
  std::array<uint64_t, 4> lanes{};
  for (size_t i = 0; i < lanes.size(); ++i)
    lanes[i] = basis ^ (0x9E3779B97F4A7C15ull * (i + 1));
  auto feed = [&](uint8_t byte) {
    for (size_t i = 0; i < lanes.size(); ++i)
      lanes[i] = (lanes[i] ^ static_cast<uint8_t>(byte + i)) * prime;
  };
  for (uint8_t b : key)
    feed(b);
  for (uint8_t b : data)
    feed(b);
  for (uint8_t b : key)
    feed(b);
  std::array<uint8_t, digestSize> out{};
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>(lanes[i / 8] >> (8 * (i % 8)));
  return out;
}

bool signatureVerifies(const std::vector<uint8_t> &key, const std::vector<uint8_t> &capsule) {
  if (capsule.size() < trailerSize)
    return false;
  size_t body = capsule.size() - trailerSize;
  if (!startsWith(capsule, body, signatureMark) || get32(capsule, body + 4) != digestSize)
    return false;
  auto expected = digest(key, std::span(capsule.data(), body));
  return std::equal(expected.begin(), expected.end(), capsule.begin() + static_cast<std::ptrdiff_t>(body + 8));
}

/// The BIOS block's data inside a signed capsule; empty when it has none.
std::vector<uint8_t> biosData(const std::vector<uint8_t> &capsule) {
  auto found = std::search(capsule.begin(), capsule.end(), biosTag.begin(), biosTag.end());
  size_t at = static_cast<size_t>(found - capsule.begin());
  if (found == capsule.end() || capsule.size() - at < blockHeader)
    return {};
  uint32_t size = get32(capsule, at + 20);
  if (size > capsule.size() - at - blockHeader)
    return {};
  auto data = capsule.begin() + static_cast<std::ptrdiff_t>(at + blockHeader);
  return {data, data + size};
}

SectionRule secureSection() {
  return {"qelsa.secure",
          false,
          {KeyRule::flag("enable"), KeyRule::flag("esp"), KeyRule::flag("param.answer"),
           KeyRule::number("action", 0, 0xFF), KeyRule::bytes("key", 64), KeyRule::number("refuse.status", 1, 0xFF),
           KeyRule::flag("factory"), KeyRule::number("factory.address", 0, 0xFFFFFFFF),
           KeyRule::bytes("factory.bytes", 65536)},
          {}};
}

} // namespace

void declareSecure(ProfileSchema &schema) {
  schema.declare(secureSection());
}

void readSecure(const ProfileData &profile, SecureConfig &secure) {
  const auto *s = profile.section("qelsa.secure");
  if (s == nullptr)
    return;
  secure.enabled = s->flag("enable", true);
  secure.esp = s->flag("esp", secure.esp);
  secure.parameterBlock = s->flag("param.answer", secure.parameterBlock);
  secure.action = static_cast<uint8_t>(s->number("action", secure.action));
  secure.key = s->bytes("key");
  secure.refusedStatus = static_cast<uint8_t>(s->number("refuse.status", secure.refusedStatus));
  secure.factoryCopy = s->flag("factory", secure.factoryCopy);
  secure.factoryAddress = static_cast<uint32_t>(s->number("factory.address", 0));
  secure.factoryBytes = s->bytes("factory.bytes");
  if (secure.factoryCopy && secure.factoryBytes.empty())
    s->fail("factory.bytes", "a factory copy needs its bytes");
}

void QelsaFirmware::powerOnUpdates() {
  auto &blobs = machine_->persistent().blobs;
  auto staged = blobs.find(capsuleBlob());
  if (staged == blobs.end())
    return;
  auto data = std::move(staged->second);
  blobs.erase(staged);
  auto &part = flash(config_.flash.currentRom);
  if (data.size() == part.size())
    part.write(0, data);
}

void QelsaFirmware::secureCapsule(Registers &r) {
  const auto &secure = config_.secure;
  auto list = guestRead(r[esi], descriptorListSize);
  auto param = guestRead(r[edi], paramSize);
  bool parameterGiven = startsWith(param, 0, paramIn) && get32(param, 4) == paramSize;
  bool viaEsp = parameterGiven && param[8] != 0;
  if (parameterGiven && secure.parameterBlock) {
    std::memcpy(param.data(), paramOut.data(), paramOut.size());
    param[8] = secure.esp ? 1 : 0;
    guestWrite(r[edi], param);
  }
  uint32_t total = r[ecx];
  if (total == 0) {
    setStatus(r, statusSuccess); // the probe: a secure platform answers
    return;
  }
  std::vector<uint8_t> capsule;
  if (viaEsp) {
    bool read = false;
    if (secure.esp && firmware_ != nullptr)
      for (const auto &volume : firmware_->volumes())
        read = read || volume->readFile(capsuleFile, capsule);
    if (!read) {
      setStatus(r, statusFailed);
      return;
    }
  } else {
    // The pieces add up across calls: the whole capsule in one call, or a chunk per call
    // through the image buffer; it is judged once the size announced has arrived.
    if (!gatherDescriptors(list, total, capsule_)) {
      capsule_.clear();
      setStatus(r, statusFailed);
      return;
    }
    if (capsule_.size() < total) {
      setStatus(r, statusSuccess);
      return;
    }
    capsule = std::move(capsule_);
    capsule_.clear();
  }
  auto bios = biosData(capsule);
  bool accepted = signatureVerifies(secure.key, capsule) && bios.size() == flash(currentRom_).size();
  capsuleVerdicts_.push_back(accepted);
  if (!accepted) {
    r[ecx] = 0;
    setStatus(r, secure.refusedStatus);
    return;
  }
  machine_->persistent().blobs[capsuleBlob()] = std::move(bios);
  r[ecx] = secure.action;
  setStatus(r, statusSuccess);
}

bool QelsaFirmware::gatherDescriptors(const std::vector<uint8_t> &list, uint64_t total, std::vector<uint8_t> &into) {
  uint32_t count = get32(list, 0);
  if (count == 0 || count > descriptorSlots)
    return false;
  for (uint32_t slot = 0; slot < count; ++slot) {
    uint64_t length = get64(list, descriptorHead + descriptorSlotSize * slot);
    uint64_t address = get64(list, descriptorHead + descriptorSlotSize * slot + 8);
    if (length == 0 || address + length > (uint64_t{1} << 32) || into.size() + length > total)
      return false;
    auto piece = guestRead(static_cast<uint32_t>(address), static_cast<uint32_t>(length));
    into.insert(into.end(), piece.begin(), piece.end());
  }
  return true;
}

void QelsaFirmware::factoryCopy(Registers &r) {
  auto request = guestRead(r[ecx], restoreSize);
  if (!startsWith(request, 0, restoreSignature) || get32(request, 4) != restoreSize || request[8] != restoreType ||
      request[9] != restoreAction) {
    setStatus(r, statusFailed);
    return;
  }
  const auto &copy = config_.secure.factoryBytes;
  auto &part = flash(currentRom_);
  if (!part.covers(config_.secure.factoryAddress, copy.size())) {
    setStatus(r, statusFailed);
    return;
  }
  part.write(config_.secure.factoryAddress - part.base(), copy);
  ++factoryRestores_;
  setStatus(r, statusSuccess);
}

} // namespace vp::qelsa
