/*
 * Models the flash part over a contents vector owned elsewhere: reads copy bytes, and writes walk
 * the block map block by block. A block is erased to 0xFF only when some new byte in it needs a 0
 * bit raised to 1. Every access moves the virtual clock through charge and adds to the counters.
 * initialContents fills a fresh part before use.
 */
#include "VirtualPlatform/Devices/Qelsa/QelsaFlashPart.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "VirtualPlatform/Machine/Clock.h"

namespace vp::qelsa {

QelsaFlashPart::QelsaFlashPart(std::vector<uint8_t> &contents, std::vector<BlockRun> blocks, const FlashConfig &timing,
                               Clock &clock)
    : contents_(contents), blocks_(std::move(blocks)), eraseNsPer64K_(timing.eraseNsPer64K),
      programNsPerByte_(timing.programNsPerByte), readNsPerByte_(timing.readNsPerByte), clock_(clock) {}

void QelsaFlashPart::charge(uint64_t ns) {
  clock_.advance(ns);
  counters_.busyNs += ns;
}

bool QelsaFlashPart::covers(uint64_t address, uint64_t length) const {
  // Written so no sum can overflow: length is checked against size first, then the offset from
  // base against the room left, so a window that ends exactly at 4 GiB is covered.
  return address >= base() && length <= size() && address - base() <= size() - length;
}

void QelsaFlashPart::read(uint64_t offset, std::span<uint8_t> out) {
  std::copy_n(contents_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  counters_.bytesRead += out.size();
  charge(readNsPerByte_ * out.size());
}

bool QelsaFlashPart::unchanged(uint64_t offset, std::span<const uint8_t> data) const {
  return std::equal(data.begin(), data.end(), contents_.begin() + static_cast<std::ptrdiff_t>(offset));
}

QelsaFlashPart::Block QelsaFlashPart::blockAt(uint64_t offset) const {
  uint64_t start = 0;
  for (const auto &run : blocks_) {
    uint64_t span = uint64_t{run.size} * run.count;
    if (offset < start + span)
      return {start + (offset - start) / run.size * run.size, run.size};
    start += span;
  }
  throw std::out_of_range("qelsa flash: offset outside the block map");
}

void QelsaFlashPart::eraseBlock(const Block &block) {
  std::fill_n(contents_.begin() + static_cast<std::ptrdiff_t>(block.offset), block.size, uint8_t{0xFF});
  counters_.bytesErased += block.size;
  ++counters_.blockErases;
  // Erase time scales with block size in whole units: a 4 KiB block costs a sixteenth of the 64
  // KiB time.
  charge(eraseNsPer64K_ * block.size / 0x10000);
}

void QelsaFlashPart::write(uint64_t offset, std::span<const uint8_t> data) {
  uint64_t end = offset + data.size();
  for (uint64_t position = offset; position < end;) {
    Block block = blockAt(position);
    uint64_t stop = std::min(end, block.offset + block.size);
    bool needsErase = false;
    for (uint64_t at = position; at < stop && !needsErase; ++at)
      needsErase = (contents_[at] & data[at - offset]) != data[at - offset];
    if (needsErase) {
      // Keep the rest of the block: read it back and program it after the erase.
      std::vector<uint8_t> keep(contents_.begin() + static_cast<std::ptrdiff_t>(block.offset),
                                contents_.begin() + static_cast<std::ptrdiff_t>(block.offset + block.size));
      eraseBlock(block);
      for (uint64_t at = block.offset; at < block.offset + block.size; ++at)
        if (at < position || at >= stop)
          contents_[at] = keep[at - block.offset];
      // The kept bytes cost program time too: the whole block minus the range programmed below.
      charge(programNsPerByte_ * (block.size - (stop - position)));
    }
    for (uint64_t at = position; at < stop; ++at)
      contents_[at] &= data[at - offset];
    charge(programNsPerByte_ * (stop - position));
    position = stop;
  }
  counters_.bytesWritten += data.size();
  ++counters_.writes;
}

void initialContents(std::vector<uint8_t> &contents, const FlashConfig &config, unsigned rom) {
  contents.assign(config.size, 0xFF);
  // Only ROM 0 takes the image file; other ROMs get the erased fill or the pattern.
  if (!config.image.empty() && rom == 0) {
    std::ifstream file(config.image, std::ios::binary);
    if (!file)
      throw std::runtime_error("qelsa flash: cannot read image " + config.image);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.size() != config.size)
      throw std::runtime_error("qelsa flash: image " + config.image + " is " + std::to_string(image.size()) +
                               " bytes, the part " + std::to_string(config.size));
    contents = std::move(image);
    return;
  }
  // Leaves the 0xFF fill from the assign above.
  if (config.erasedFill)
    return;
  for (size_t offset = 0; offset < contents.size(); ++offset)
    contents[offset] = static_cast<uint8_t>((offset * 131u + (offset >> 8) * 7u + rom * 17u) ^ 0x5Au);
}

} // namespace vp::qelsa
