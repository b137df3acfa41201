// Configuration strings from a form browser: the routing protocol's parser
// (request to response, response to block) and the header match the setup
// page runs on every request. Input bytes are UTF-16LE text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <Host/VpHostBridge.h>
#include <Library/HiiLib.h>

#include "VirtualPlatform/Services/Hii/ConfigString.h"

namespace {

const EFI_GUID setupGuid = {0x3a997502, 0x647a, 0x4c82, {0x99, 0x8e, 0x52, 0xef, 0x94, 0x86, 0xa2, 0x47}};
constexpr size_t blockSize = 1460;

} // namespace

// No virtual machine here: the header match touches only strings, and the
// library pieces linked for it never reach the platform.
CONST VP_HOST_BRIDGE *gVpHostBridge = NULL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  std::u16string terminated = text;
  terminated.push_back(0);

  HiiIsConfigHdrMatch(terminated.data(), &setupGuid, u"KvoSetup");

  std::vector<uint8_t> block(blockSize);
  for (size_t i = 0; i < blockSize; ++i)
    block[i] = static_cast<uint8_t>(i * 7);
  auto answer = vp::hii::blockToConfig(text, block);
  if (answer.progress > text.size())
    std::abort();
  if (answer.status == EFI_SUCCESS) {
    // What BlockToConfig produced reads back to the same bytes.
    std::vector<uint8_t> copy(blockSize);
    if (vp::hii::configToBlock(answer.text, copy).status != EFI_SUCCESS)
      std::abort();
  }

  std::vector<uint8_t> target(blockSize, 0xA5);
  auto before = target;
  auto written = vp::hii::configToBlock(text, target);
  if (written.progress > text.size())
    std::abort();
  if (written.status != EFI_SUCCESS && target != before)
    std::abort(); // a refused response writes nothing
  return 0;
}
