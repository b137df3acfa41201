// The firmware's own judgements: conditional data (45h) and the image check
// dialogue (4Dh), with their profile sections [qelsa.check] and [qelsa.ask].
#include <algorithm>
#include <cstring>
#include <string_view>

#include "VirtualPlatform/Devices/Qelsa/QelsaConfig.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Profiles/Profile.h"

namespace vp::qelsa {

namespace {

constexpr int eax = 0, ecx = 2, esi = 4, edi = 5;

constexpr std::string_view conditionRequest = "$CHKCNDI";
constexpr std::string_view conditionReply = "$CHKCNDO";
constexpr uint32_t conditionHead = 16;
constexpr uint32_t conditionReplySize = 13; // signature, size, result byte
constexpr uint8_t conditionFormats = 4;     // formats 0 to 3
constexpr uint8_t versionCondition = 4;
constexpr uint8_t textFormat = 1;

constexpr uint32_t imageBlockMax = 0x10000;
constexpr uint8_t statusDenied = 0x20;
constexpr uint8_t statusNextBlock = 0x28;

void setStatus(Registers &r, uint8_t status) {
  r[eax] = (r[eax] & ~0xFFu) | status;
}

uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i)
    b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

SectionRule checkSection() {
  return {"qelsa.check",
          false,
          {KeyRule::number("condition.result", 0, 0xFF), KeyRule::string("condition.refuse", 0, 255),
           KeyRule::choice("condition.reply", {"normal", "bad_signature", "short"}), KeyRule::flag("image.deny"),
           KeyRule::number("image.permission", 0, 0xFFFFFFFF), KeyRule::bytes("image.signature", 64)},
          {}};
}

// Lengths past 64 KiB are accepted so that a profile can make the firmware ask for too much.
SectionRule askSection() {
  return {"qelsa.ask",
          true,
          {KeyRule::number("address", 0, 0xFFFFFFFF).required(), KeyRule::number("length", 1, 0xFFFFFFFF).required()},
          {}};
}

} // namespace

void declareChecks(ProfileSchema &schema) {
  schema.declare(checkSection());
  schema.declare(askSection());
}

void readChecks(const ProfileData &profile, CheckConfig &checks) {
  if (const auto *s = profile.section("qelsa.check")) {
    checks.conditionResult = static_cast<uint8_t>(s->number("condition.result", checks.conditionResult));
    if (s->has("condition.refuse"))
      checks.refusedVersion = s->text("condition.refuse");
    checks.conditionReply = s->text("condition.reply", checks.conditionReply);
    checks.imageDenied = s->flag("image.deny", checks.imageDenied);
    checks.imagePermission = static_cast<uint32_t>(s->number("image.permission", checks.imagePermission));
    checks.imageSignature = s->bytes("image.signature");
  }
  for (const auto *s : profile.sectionsNamed("qelsa.ask"))
    checks.imageAsks.push_back(
        {static_cast<uint32_t>(s->number("address")), static_cast<uint32_t>(s->number("length"))});
}

// 45h: ECX points at a "$CHKCNDI" structure; the reply replaces it and never
// reaches past the structure's own size.
void QelsaFirmware::conditionalData(Registers &r) {
  auto head = guestRead(r[ecx], conditionHead);
  uint32_t size = get32(head, 8);
  uint32_t length = head[14] | uint32_t{head[15]} << 8;
  if (std::memcmp(head.data(), conditionRequest.data(), conditionRequest.size()) != 0 ||
      size != conditionHead + length || head[13] >= conditionFormats) {
    setStatus(r, statusFailed);
    return;
  }
  ConditionRecord condition{head[12], head[13], guestRead(r[ecx] + conditionHead, length)};
  const auto &checks = config_.checks;
  uint8_t result = checks.conditionResult;
  if (condition.type == versionCondition && condition.format == textFormat && checks.refusedVersion &&
      std::string(condition.data.begin(), condition.data.end()) == *checks.refusedVersion)
    result = 0;
  conditions_.push_back(std::move(condition));

  std::vector<uint8_t> reply(size, 0);
  std::memcpy(reply.data(), conditionReply.data(), conditionReply.size());
  put32(reply, 8, conditionReplySize);
  reply[12] = result;
  if (checks.conditionReply == "bad_signature")
    reply[7] = 'X';
  else if (checks.conditionReply == "short")
    put32(reply, 8, 12); // no result byte
  guestWrite(r[ecx], reply);
  setStatus(r, statusSuccess);
}

// 4Dh: a call with length 0 opens the dialogue; each later call brings the
// block asked for last. The firmware asks for its blocks in profile order,
// then decides: 0 to allow, 20h with permission bits in ESI to refuse.
void QelsaFirmware::imageCheck(Registers &r) {
  const auto &checks = config_.checks;
  uint32_t length = r[ecx];
  if (length == 0) {
    imageBlocks_.clear();
    imageAsk_ = 0;
    imageAwaiting_ = imageDecided_ = imageSignatureSeen_ = false;
  } else if (!imageAwaiting_ && imageDecided_) {
    // The caller retries a refusal with the block it sent last: the same verdict again.
  } else {
    // A block nobody asked for, or of another length, ends the dialogue.
    if (!imageAwaiting_ || length > imageBlockMax || length != checks.imageAsks[imageAsk_ - 1].length) {
      imageAwaiting_ = false;
      setStatus(r, statusFailed);
      return;
    }
    auto block = guestRead(r[edi], length);
    const auto &signature = checks.imageSignature;
    if (!signature.empty() &&
        std::search(block.begin(), block.end(), signature.begin(), signature.end()) != block.end())
      imageSignatureSeen_ = true;
    imageBlocks_.emplace_back(checks.imageAsks[imageAsk_ - 1].address, std::move(block));
  }
  if (imageAsk_ < checks.imageAsks.size()) {
    const auto &ask = checks.imageAsks[imageAsk_++];
    imageAwaiting_ = true;
    r[ecx] = ask.length;
    r[edi] = ask.address;
    r[esi] = 0;
    setStatus(r, statusNextBlock);
    return;
  }
  imageAwaiting_ = false;
  imageDecided_ = true;
  bool denied = checks.imageDenied || (!checks.imageSignature.empty() && !imageSignatureSeen_);
  r[ecx] = 0;
  r[edi] = 0;
  r[esi] = denied ? checks.imagePermission : 0;
  setStatus(r, denied ? statusDenied : statusSuccess);
}

} // namespace vp::qelsa
