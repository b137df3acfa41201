// The firmware taking in the data blocks of the update-path functions (1Bh
// model check chunks, 41h requests, 42h extra data, 4Ch descriptor lists,
// 32h headers and chunks) before it answers, so that the call record shows
// what the tool handed over whatever the answer is.
#include <algorithm>
#include <cstring>

#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"

namespace vp::qelsa {

namespace {

constexpr int ecx = 2, esi = 4, edi = 5;

constexpr uint32_t extraRequestSize = 14;
constexpr uint32_t listHead = 8;
constexpr uint32_t listSlotSize = 16;
constexpr uint32_t listSlots = 2048;
constexpr uint32_t updateHeaderSize = 64;
constexpr uint32_t updateTotalOffset = 12;

uint32_t get32(const std::vector<uint8_t> &bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

} // namespace

void QelsaFirmware::takeRequest(uint8_t function, const Registers &r) {
  switch (function) {
  case 0x1B:
    guestRead(r[esi], r[ecx]);
    break;
  case 0x41:
    guestRead(r[ecx], extraRequestSize);
    break;
  case 0x42:
    guestRead(r[esi], r[edi]);
    break;
  case 0x4C: {
    uint32_t count = get32(guestRead(r[esi], listHead), 0);
    guestRead(r[esi] + listHead, std::min(count, listSlots) * listSlotSize);
    break;
  }
  case 0x32: {
    auto header = guestRead(r[ecx], updateHeaderSize);
    guestRead(r[esi], r[edi] != 0 ? r[edi] : get32(header, updateTotalOffset));
    break;
  }
  default:
    break;
  }
}

} // namespace vp::qelsa
