// The firmware's reply to the EC part query (21h): an EC image size, the
// returned size code and the 52-byte reply buffer, all from the input. The
// reply lies in a buffer of exactly its size, so a read past it shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EcUpdate.h"

namespace {

constexpr size_t kHead = 5; // EC image size (4 bytes), returned size code (1 byte)

uint32_t expectedRomSize(uint8_t code, const std::vector<uint8_t> &reply) {
  if (code <= EC_SIZE_CODE_ROM_MAX)
    return EC_SIZE_CODE_UNIT << code;
  uint32_t count = 0;
  std::memcpy(&count, reply.data() + 8, sizeof(count));
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count && i < EC_PART_SIZES; ++i) {
    uint32_t part = 0;
    std::memcpy(&part, reply.data() + 12 + 4 * i, sizeof(part));
    sum += part;
  }
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < kHead)
    return 0;
  uint32_t ecSize = 0;
  std::memcpy(&ecSize, data, sizeof(ecSize));
  uint8_t code = data[4];
  std::vector<uint8_t> reply(EC_PART_REQUEST_SIZE, 0);
  std::memcpy(reply.data(), data + kHead, size - kHead < reply.size() ? size - kHead : reply.size());

  uint8_t request = EcSizeCode(ecSize);
  bool exact = request <= EC_SIZE_CODE_REQUEST_MAX && (uint64_t{EC_SIZE_CODE_UNIT} << request) == ecSize;
  if (request != EC_SIZE_CODE_OTHER && !exact)
    std::abort();
  if (request == EC_SIZE_CODE_OTHER && ecSize != 0 && (ecSize & (ecSize - 1)) == 0 && ecSize >= EC_SIZE_CODE_UNIT &&
      ecSize <= (EC_SIZE_CODE_UNIT << EC_SIZE_CODE_REQUEST_MAX))
    std::abort(); // a size that has a code must get it
  auto *parsed = reinterpret_cast<const EC_PART_REQUEST *>(reply.data());
  if (EcRomSizeFromReply(code, parsed) != expectedRomSize(code, reply))
    std::abort();
  return 0;
}
