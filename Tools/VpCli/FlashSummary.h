// What one flash run did to the reference firmware's NOR part: blocks
// written, left alone because they were unchanged or protected, the SMIs
// served, bytes read, written and erased, the part's busy time, and whether
// every protected or private region the firmware reports still holds its old
// bytes. Taken from a snapshot before the run and the model after it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"

namespace vp::cli {

/// The model's state before a run: what the summary measures against.
struct FlashSnapshot {
  unsigned rom = 0;           // the ROM image the run is expected to write
  std::vector<uint8_t> bytes; // its contents
  qelsa::FlashCounters counters;
  uint64_t smis = 0;
  size_t calls = 0;       // calls recorded so far; the run's calls follow them
  size_t completions = 0; // flash-complete calls (16h) so far
};

FlashSnapshot takeSnapshot(qelsa::QelsaFirmware &firmware);

/// One protected or private region and how many of its bytes the run changed.
struct RegionCheck {
  qelsa::RegionConfig region;
  bool inside = true; // false: the region lies outside the part, nothing to compare
  uint64_t changedBytes = 0;
};

/// The part after the run against the image it was to receive, outside the protected regions.
struct ImageCheck {
  std::string name;
  uint64_t imageBytes = 0;
  uint64_t partBytes = 0;
  uint64_t differingBytes = 0; // outside the protected and private regions
  bool compared() const { return imageBytes == partBytes; }
  bool equal() const { return compared() && differingBytes == 0; }
};

ImageCheck compareWithImage(std::string name, std::span<const uint8_t> image, std::span<const uint8_t> part,
                            uint64_t romBase, std::span<const qelsa::RegionConfig> regions);

struct FlashSummary {
  uint64_t blocks = 0;           // blocks of the part
  uint64_t written = 0;          // a write (15h, 51h) landed on them
  uint64_t unchanged = 0;        // read for the compare, or answered "unchanged", and not written
  uint64_t protectedKept = 0;    // wholly inside a protected or private region and not written
  uint64_t notReached = 0;       // none of the above: the run never looked at them
  uint64_t changedBlocks = 0;    // blocks whose bytes differ from before
  uint64_t smis = 0;             // SMIs served during the run
  qelsa::FlashCounters counters; // during the run
  std::vector<RegionCheck> regions;
  std::vector<qelsa::Completion> completions; // what the run asked the firmware to do next (16h)
  std::optional<ImageCheck> image;            // when the image file is known

  /// Regions with no byte changed (a region outside the part counts as kept).
  uint64_t regionsKept() const;
};

/// The pieces the summary is computed from, so that it can be checked without a machine.
struct FlashRun {
  uint64_t romBase = 0; // ROM address of before[0] and after[0]
  std::span<const uint8_t> before;
  std::span<const uint8_t> after;
  std::span<const qelsa::BlockRun> blocks;
  std::span<const qelsa::RegionConfig> regions;
  std::span<const qelsa::CallRecord> calls;       // the run's calls only
  std::span<const qelsa::Completion> completions; // the run's only
  qelsa::FlashCounters countersBefore, countersAfter;
  uint64_t smisBefore = 0, smisAfter = 0;
};

FlashSummary summarize(const FlashRun &run);
/// The summary of the snapshot's ROM since the snapshot.
FlashSummary summarize(const FlashSnapshot &before, qelsa::QelsaFirmware &after);

/// "== flash summary ==" and its lines.
void printSummary(std::ostream &out, const FlashSummary &summary);
/// The same as one JSON object (no trailing newline), for scripts.
void printSummaryJson(std::ostream &out, const FlashSummary &summary);
/// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

/// "reboot" for completion action 2: what the firmware does when the flash-complete call returns.
std::string completionAction(uint8_t action);

/// "12.345 s", "87.000 ms", "950 us": virtual nanoseconds for people.
std::string formatDuration(uint64_t ns);

} // namespace vp::cli
