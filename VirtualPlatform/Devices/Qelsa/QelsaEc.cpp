// The embedded controller behind the firmware: its part query (21h) and the
// EC write (20h) under both interface versions, with the profile section
// [qelsa.ec]. The EC part's contents are kept across boots; a block-wise
// update goes on from block to block, and the last call names the action
// the firmware takes once the EC is updated.
//
// 20h: CL = block byte, CH = action byte, ESI = data, EDI = its length.
// From interface 1808h on, action EFh means more blocks follow and any other
// action ends the update. Before it, block byte EFh ends the update: as the
// first call it carries the whole image, after blocks it carries no data.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "VirtualPlatform/Devices/Qelsa/QelsaConfig.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/Profile.h"

namespace vp::qelsa {

namespace {

constexpr int eax = 0, ecx = 2, esi = 4, edi = 5;

constexpr uint32_t partRequestSize = 52;
constexpr uint32_t partSizesMax = 10;
constexpr std::string_view partSignature = "$BUFFER_";
constexpr uint16_t blockInterface = 0x1808;
constexpr uint8_t closingBlock = 0xEF;
constexpr uint8_t moreBlocks = 0xEF;
constexpr uint8_t ecReboot = 0x01, ecShutdown = 0x05;
// The completion's own codes, which the board acts on once the tool returns.
constexpr uint8_t completeShutdown = 1, completeReboot = 2;

void setStatus(Registers &r, uint8_t status) {
  r[eax] = (r[eax] & ~0xFFu) | status;
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i)
    b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint8_t codeFor(uint32_t size) {
  for (uint8_t code = 0; code <= 11; ++code)
    if ((uint64_t{0x10000} << code) == size)
      return code;
  return 0xFF;
}

/// "64K,32K,0x8000": sizes with an optional K or M suffix.
std::vector<uint32_t> parseSizes(const ProfileSection &s, std::string_view key) {
  std::vector<uint32_t> sizes;
  std::string text = s.text(key);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::erase(item, ' ');
    uint64_t unit = 1;
    if (!item.empty() && (item.back() == 'K' || item.back() == 'M')) {
      unit = item.back() == 'K' ? 1024 : 1024 * 1024;
      item.pop_back();
    }
    int base = item.starts_with("0x") ? 16 : 10;
    const char *first = item.data() + (base == 16 ? 2 : 0);
    uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(first, item.data() + item.size(), value, base);
    if (item.empty() || ec != std::errc() || ptr != item.data() + item.size() || value * unit > 0xFFFFFFFFull)
      s.fail(key, "expected sizes such as 64K,32K");
    sizes.push_back(static_cast<uint32_t>(value * unit));
    if (end == std::string::npos)
      break;
    at = end + 1;
  }
  if (sizes.size() > partSizesMax)
    s.fail(key, "at most 10 part sizes");
  return sizes;
}

SectionRule ecSection() {
  return {"qelsa.ec",
          false,
          {KeyRule::number("size", 0, 64ull << 20), KeyRule::number("size_code", 0, 0xFF),
           KeyRule::string("parts", 1, 256), KeyRule::number("fail.block", 0, 0xFF),
           KeyRule::number("fail.status", 1, 0xFF)},
          {}};
}

} // namespace

void declareEc(ProfileSchema &schema) {
  schema.declare(ecSection());
}

void readEc(const ProfileData &profile, EcConfig &ec) {
  const auto *s = profile.section("qelsa.ec");
  if (s == nullptr)
    return;
  ec.size = static_cast<uint32_t>(s->number("size", ec.size));
  if (s->has("size_code"))
    ec.sizeCode = static_cast<uint8_t>(s->number("size_code"));
  if (s->has("parts"))
    ec.parts = parseSizes(*s, "parts");
  if (s->has("fail.block"))
    ec.failBlock = static_cast<uint32_t>(s->number("fail.block"));
  ec.failStatus = static_cast<uint8_t>(s->number("fail.status", ec.failStatus));
}

// The part starts erased; it keeps what was written across boots.
static std::vector<uint8_t> &ecPart(Machine &machine, uint32_t size) {
  auto &blob = machine.persistent().blobs[QelsaFirmware::ecBlob()];
  if (blob.size() != size)
    blob.assign(size, 0xFF);
  return blob;
}

std::span<const uint8_t> QelsaFirmware::ecContents() {
  return ecPart(*machine_, config_.ec.size);
}

void QelsaFirmware::ecPartInfo(Registers &r) {
  const auto &ec = config_.ec;
  auto buffer = guestRead(r[esi], partRequestSize);
  if (std::memcmp(buffer.data(), partSignature.data(), partSignature.size()) != 0) {
    setStatus(r, statusFailed);
    return;
  }
  uint8_t code = ec.sizeCode.value_or(ec.parts.empty() ? codeFor(ec.size) : 0xFF);
  std::vector<uint32_t> parts = ec.parts.empty() ? std::vector<uint32_t>{ec.size} : ec.parts;
  std::fill(buffer.begin() + 8, buffer.end(), uint8_t{0});
  put32(buffer, 8, static_cast<uint32_t>(parts.size()));
  for (size_t index = 0; index < parts.size(); ++index)
    put32(buffer, 12 + 4 * index, parts[index]);
  guestWrite(r[esi], buffer);
  r[ecx] = (r[ecx] & ~0xFFu) | code;
  setStatus(r, statusSuccess);
}

void QelsaFirmware::ecWrite(Registers &r) {
  const auto &ec = config_.ec;
  uint8_t block = static_cast<uint8_t>(r[ecx]);
  uint8_t action = static_cast<uint8_t>(r[ecx] >> 8);
  uint32_t length = r[edi];
  bool oldInterface = config_.version < blockInterface;
  bool closing = oldInterface && block == closingBlock;
  bool last = closing || (!oldInterface && action != moreBlocks);
  if (length == 0) {
    setStatus(r, statusFailed);
    return;
  }
  auto data = guestRead(r[esi], length);
  // The closing call after blocks only marks the end: its data is not written.
  bool writes = !(closing && ecNextBlock_ != 0);
  if (writes) {
    if (!closing && block != 0 && block != ecNextBlock_) {
      setStatus(r, statusFailed); // out of order: the update must start again at block 0
      return;
    }
    if (!closing && ec.failBlock && *ec.failBlock == block) {
      setStatus(r, ec.failStatus);
      return;
    }
    if (closing || block == 0)
      ecOffset_ = 0;
    auto &part = ecPart(*machine_, ec.size);
    if (ecOffset_ >= part.size()) {
      setStatus(r, statusFailed);
      return;
    }
    // What reaches past the part is dropped.
    size_t fits = std::min<size_t>(data.size(), part.size() - ecOffset_);
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(fits),
              part.begin() + static_cast<std::ptrdiff_t>(ecOffset_));
    ecOffset_ += length;
    ecNextBlock_ = block + 1u;
  }
  setStatus(r, statusSuccess);
  if (last) {
    ecActions_.push_back(action);
    ecNextBlock_ = 0;
    ecOffset_ = 0;
    if (config_.performCompletion && action == ecReboot)
      ecPendingAction_ = completeReboot;
    if (config_.performCompletion && action == ecShutdown)
      ecPendingAction_ = completeShutdown;
  }
  if (writes)
    blockWritten();
}

bool QelsaFirmware::serveEcOrSecure(uint8_t function, Registers &r) {
  switch (function) {
  case 0x20:
  case 0x21:
    if (config_.ec.size == 0)
      return false;
    function == 0x20 ? ecWrite(r) : ecPartInfo(r);
    return true;
  case 0x48:
    if (!config_.secure.enabled)
      return false;
    secureCapsule(r);
    return true;
  case 0x49:
    if (!config_.secure.factoryCopy)
      return false;
    factoryCopy(r);
    return true;
  default:
    return false;
  }
}

} // namespace vp::qelsa
