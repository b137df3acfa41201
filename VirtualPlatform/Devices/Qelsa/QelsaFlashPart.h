// The NOR flash part behind the reference Qelsa firmware: contents kept
// outside the model (they outlast a reset), a block map, erase to 0xFF and
// program that only clears bits, times charged to the virtual clock, and
// counters of bytes read, written and erased.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "VirtualPlatform/Devices/Qelsa/QelsaConfig.h"

namespace vp {
class Clock;
}

namespace vp::qelsa {

struct FlashCounters {
  uint64_t bytesRead = 0;
  uint64_t bytesWritten = 0; // bytes the callers asked to write (and that changed or were forced)
  uint64_t bytesErased = 0;
  uint64_t blockErases = 0;
  uint64_t writes = 0;
  uint64_t busyNs = 0; // virtual time the part spent reading, erasing and programming
};

class QelsaFlashPart {
public:
  QelsaFlashPart(std::vector<uint8_t> &contents, std::vector<BlockRun> blocks, const FlashConfig &timing, Clock &clock);

  uint64_t size() const { return contents_.size(); }
  /// ROM address of the first byte: the part ends at 4 GiB.
  uint64_t base() const { return (uint64_t{1} << 32) - size(); }
  const std::vector<BlockRun> &blocks() const { return blocks_; }
  /// True when [address, address + length) lies inside the ROM window.
  bool covers(uint64_t address, uint64_t length) const;

  /// Reads out.size() bytes from offset into out.
  void read(uint64_t offset, std::span<uint8_t> out);
  bool unchanged(uint64_t offset, std::span<const uint8_t> data) const;
  /// Erases the blocks that need it (keeping their other bytes) and programs the data.
  void write(uint64_t offset, std::span<const uint8_t> data);

  std::span<const uint8_t> contents() const { return contents_; }
  std::span<uint8_t> contents() { return contents_; }
  const FlashCounters &counters() const { return counters_; }

private:
  struct Block {
    uint64_t offset;
    uint64_t size;
  };
  Block blockAt(uint64_t offset) const;
  void eraseBlock(const Block &block);
  /// The part is busy for `ns`: the virtual clock moves on and the busy time grows.
  void charge(uint64_t ns);

  std::vector<uint8_t> &contents_;
  std::vector<BlockRun> blocks_;
  uint64_t eraseNsPer64K_;
  uint64_t programNsPerByte_;
  uint64_t readNsPerByte_;
  Clock &clock_;
  FlashCounters counters_;
};

/// Fills a fresh part: the image file if configured, else erased or a pattern that differs per ROM.
void initialContents(std::vector<uint8_t> &contents, const FlashConfig &config, unsigned rom);

} // namespace vp::qelsa
