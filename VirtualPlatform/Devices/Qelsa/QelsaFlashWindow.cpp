// The flash the board runs from, memory-mapped below 4 GiB as on a real
// board: reads see the current ROM's bytes (after every write), writes are
// ignored, since the part is programmed through the firmware only.
#include <stdexcept>

#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Machine/MmioBus.h"
#include "VirtualPlatform/Machine/PlatformLayout.h"

namespace vp::qelsa {

class FlashWindow : public MmioDevice {
public:
  FlashWindow(QelsaFirmware &firmware, uint64_t base) : firmware_(firmware), base_(base) {}
  uint64_t mmioRead(uint64_t address, int width) override {
    auto contents = firmware_.flash(firmware_.currentRom()).contents();
    uint64_t value = 0;
    for (int index = width - 1; index >= 0; --index) {
      uint64_t offset = address - base_ + static_cast<uint64_t>(index);
      value = (value << 8) | (offset < contents.size() ? contents[offset] : 0xFF);
    }
    return value;
  }
  void mmioWrite(uint64_t, int, uint64_t) override {}

private:
  QelsaFirmware &firmware_;
  uint64_t base_;
};

void QelsaFirmware::mapFlashWindow(Machine &machine) {
  uint64_t size = config_.flash.size;
  if (size == 0 || size > layout::fourGiB)
    return;
  uint64_t base = layout::fourGiB - size;
  window_ = std::make_shared<FlashWindow>(*this, base);
  machine.mmio().claim(base, size, *window_, {"qelsa flash window", true});
}

} // namespace vp::qelsa
