// An image from outside: the FDM lookup, then every field the comparison
// reads from the map found, and the region consistency check.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <Fdm.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  const UINT8 *fdm = nullptr;
  if (SearchFdmSignature(image.data(), image.size(), &fdm) != FDM_FOUND)
    return 0;
  if (fdm < image.data() || fdm + FdmSize(fdm) > image.data() + image.size())
    __builtin_trap();
  volatile uint8_t sink = fdm[FDM_MATCH_BYTE_OFFSET];
  UINT32 count = FdmEntryCount(fdm);
  for (UINT32 index = 0; index < count; ++index) {
    const UINT8 *entry = FdmEntry(fdm, index);
    for (size_t at = 0; at < FDM_ENTRY_MIN_SIZE; ++at)
      sink = static_cast<uint8_t>(sink + entry[at]);
  }
  FdmRegionsConsistent(fdm);
  (void)sink;
  return 0;
}
