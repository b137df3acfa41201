// Updates the reference firmware executes itself. 41h/42h: a PFAT executor
// that takes one package per chunk (script, data, certificate), checks the
// package against its script and certificate and writes the chunk into its
// flash part. 32h: region images (ME, ISH, PDT) taken in chunks, whose
// update then advances on the virtual clock, one region possibly stuck at 0 %.
//
// The package format is the image tool's, read here from the layout alone:
// script = "$PSC", u32 script length, u32 flash address, u32 data size;
// certificate = at least 12 bytes, the u32 byte sum of the data at 8.
#include <algorithm>
#include <cstring>

#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/Profile.h"

namespace vp::qelsa {

namespace {

constexpr int eax = 0, ecx = 2, esi = 4, edi = 5;

constexpr uint8_t pfatAnnounce = 0x58, pfatResult = 0x5A;
constexpr uint32_t extraReplySize = 52, extraReplyUsed = 24;
constexpr uint16_t flagValueValid = 0x2000, flagTypeUnsupported = 0x8000;

constexpr uint32_t scriptSize = 16, certificateMin = 12, certificateSumAt = 8;

constexpr uint32_t updateHeaderSize = 64, updateReplySize = 13;
constexpr uint32_t typePercentage = 1, typeMe = 0, typeIsh = 4, typePdt = 5;

uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i)
    b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void setStatus(Registers &r, uint8_t status) {
  r[eax] = (r[eax] & ~0xFFu) | status;
}

SectionRule pfatSection() {
  return {"qelsa.pfat", false, {KeyRule::flag("enable"), KeyRule::number("package.max", 1, 0xFFFFFFFF)}, {}};
}

SectionRule update32hSection() {
  return {"qelsa.update32h",
          false,
          {KeyRule::number("duration.ms", 1, 3'600'000), KeyRule::number("stuck", 0, 9),
           KeyRule::number("stuck.fail_after", 0, 0xFFFFFFFF), KeyRule::number("me.size", 0, 0xFFFFFFFF),
           KeyRule::number("ish.size", 0, 0xFFFFFFFF), KeyRule::number("pdt.size", 0, 0xFFFFFFFF)},
          {}};
}

} // namespace

void declareUpdates(ProfileSchema &schema) {
  schema.declare(pfatSection());
  schema.declare(update32hSection());
}

void readUpdates(const ProfileData &profile, PfatConfig &pfat, Update32hConfig &update) {
  if (const auto *s = profile.section("qelsa.pfat")) {
    pfat.enable = s->flag("enable", pfat.enable);
    pfat.maxPackage = static_cast<uint32_t>(s->number("package.max", pfat.maxPackage));
  }
  if (const auto *s = profile.section("qelsa.update32h")) {
    update.durationNs = s->number("duration.ms", update.durationNs / 1'000'000) * 1'000'000;
    if (s->has("stuck"))
      update.stuckType = static_cast<uint32_t>(s->number("stuck"));
    update.stuckFailAfter = static_cast<uint32_t>(s->number("stuck.fail_after", 0));
    update.meSize = static_cast<uint32_t>(s->number("me.size", 0));
    update.ishSize = static_cast<uint32_t>(s->number("ish.size", 0));
    update.pdtSize = static_cast<uint32_t>(s->number("pdt.size", 0));
  }
}

// 41h: ECX points at the request; the reply replaces it.
void QelsaFirmware::extraData(Registers &r) {
  if (!config_.pfat.enable)
    return; // AL stays 0xEF: no PFAT
  auto request = guestRead(r[ecx], 14);
  uint8_t type = request[8];
  std::vector<uint8_t> reply(extraReplySize, 0);
  std::memcpy(reply.data(), "$EDO", 4);
  put32(reply, 4, extraReplyUsed);
  reply[8] = 0xFF;
  reply[9] = 0xFF; // the size follows as a 32-bit value
  put32(reply, 10, config_.pfat.maxPackage);
  uint16_t flags = 0;
  if (type == pfatAnnounce) {
    pfat_.announced = get32(request, 10);
  } else if (type == pfatResult) {
    flags = flagValueValid;
    put32(reply, 16, static_cast<uint32_t>(pfat_.result));
    put32(reply, 20, static_cast<uint32_t>(pfat_.result >> 32));
  } else {
    flags = flagTypeUnsupported;
  }
  reply[14] = static_cast<uint8_t>(flags);
  reply[15] = static_cast<uint8_t>(flags >> 8);
  guestWrite(r[ecx], reply);
  setStatus(r, statusSuccess);
}

// 42h: CH the chunk index, CL the data type, ESI the package, EDI its size.
void QelsaFirmware::extraDataWrite(Registers &r) {
  if (!config_.pfat.enable)
    return;
  uint32_t size = r[edi];
  PfatPackage package{static_cast<uint8_t>(r[ecx] >> 8), static_cast<uint8_t>(r[ecx]), 0, 0, pfatBadScript};
  if (size == 0 || size != pfat_.announced) {
    package.result = pfatBadSize;
  } else {
    package.result = runPfatPackage(guestRead(r[esi], size), package);
  }
  pfat_.announced = 0; // each package is announced anew
  pfat_.result = package.result;
  pfat_.packages.push_back(package);
  setStatus(r, statusSuccess);
}

uint64_t QelsaFirmware::runPfatPackage(const std::vector<uint8_t> &data, PfatPackage &package) {
  if (data.size() < scriptSize || std::memcmp(data.data(), "$PSC", 4) != 0 || get32(data, 4) != scriptSize)
    return pfatBadScript;
  package.address = get32(data, 8);
  package.size = get32(data, 12);
  if (uint64_t{scriptSize} + package.size + certificateMin > data.size())
    return pfatBadSize;
  size_t certificate = scriptSize + package.size;
  uint32_t sum = 0;
  for (size_t i = scriptSize; i < certificate; ++i)
    sum += data[i];
  if (get32(data, certificate + certificateSumAt) != sum)
    return pfatBadCertificate;
  auto &part = flash(currentRom_);
  if (!part.covers(package.address, package.size))
    return pfatOutside;
  part.write(package.address - part.base(), std::span<const uint8_t>(data.data() + scriptSize, package.size));
  return 0;
}

uint32_t QelsaFirmware::regionLimit(uint32_t type) const {
  const auto &update = config_.update32h;
  return type == typeMe ? update.meSize : type == typeIsh ? update.ishSize : type == typePdt ? update.pdtSize : 0;
}

uint8_t QelsaFirmware::updatePercentage() const {
  if (!update32h_.started || (config_.update32h.stuckType && *config_.update32h.stuckType == update32h_.type))
    return 0;
  uint64_t elapsed = machine_->clock().now() - update32h_.since;
  return static_cast<uint8_t>(std::min<uint64_t>(100, elapsed * 100 / config_.update32h.durationNs));
}

// 32h: ECX the 64-byte header ("$MEI", size, type, total size), ESI the chunk, EDI its length
// (0: the whole data). The reply ("$MEO", state, percentage at 12) replaces the header.
void QelsaFirmware::update32h(Registers &r) {
  auto header = guestRead(r[ecx], updateHeaderSize);
  if (std::memcmp(header.data(), "$MEI", 4) != 0 || get32(header, 4) != updateHeaderSize) {
    setStatus(r, statusFailed);
    return;
  }
  uint32_t type = get32(header, 8), total = get32(header, 12);
  std::vector<uint8_t> reply(updateReplySize, 0);
  std::memcpy(reply.data(), "$MEO", 4);
  if (type == typePercentage) {
    const auto &update = config_.update32h;
    bool stuck = update32h_.started && update.stuckType && *update.stuckType == update32h_.type;
    if (stuck && update.stuckFailAfter != 0 && ++update32h_.stuckPolls > update.stuckFailAfter) {
      setStatus(r, statusFailed);
      return;
    }
    reply[12] = updatePercentage();
  } else {
    uint32_t limit = regionLimit(type);
    if (limit != 0 && total > limit) {
      update32h_.receiving.clear();
      setStatus(r, statusFailed); // larger than the region: nothing taken
      return;
    }
    if (update32h_.receiving.size() >= update32h_.total || update32h_.receivingType != type ||
        update32h_.total != total) {
      update32h_.receiving.clear(); // a new image
      update32h_.receivingType = type;
      update32h_.total = total;
    }
    auto chunk = guestRead(r[esi], r[edi] != 0 ? r[edi] : total);
    update32h_.receiving.insert(update32h_.receiving.end(), chunk.begin(), chunk.end());
    if (update32h_.receiving.size() >= total) {
      regionImages_[type] = update32h_.receiving;
      update32h_.type = type;
      update32h_.started = true;
      update32h_.since = machine_->clock().now();
      update32h_.stuckPolls = 0;
    }
  }
  guestWrite(r[ecx], reply);
  setStatus(r, statusSuccess);
}

} // namespace vp::qelsa
