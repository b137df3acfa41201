// A flash read from outside: the DMI store walk over it. The store it reports
// must lie inside the data and fit the saved area.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DmiStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size copy, so any read past the data is caught.
  std::vector<uint8_t> flash(data, data + size);
  UINTN start = 0;
  UINTN end = 0;
  if (FindDmiStore(flash.data(), flash.size(), &start, &end) == DmiStoreFound) {
    if (start > end || end >= flash.size() || end - start > DMI_SAVED_STORE_SIZE || flash[end] != DMI_END_MARK)
      __builtin_trap();
  }
  return 0;
}
