/*
 * Summarises a flash run and prints the summary as text or JSON. takeSnapshot records the part's
 * bytes, its counters, the SMI count and the lengths of the call and completion logs before the
 * run. summarize(snapshot, firmware) builds a FlashRun from only the entries added since then and
 * passes it to summarize(run), which classifies each block of the part and checks each protected
 * region. compareWithImage supplies the optional comparison against an image file.
 */
#include "Tools/VpCli/FlashSummary.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vp::cli {

namespace {

// Function numbers of the calls that summarize inspects.
constexpr uint8_t readRomCall = 0x14;
constexpr uint8_t writeRomCall = 0x15;
constexpr uint8_t writeImageCall = 0x51;
// Indexes into a call's recorded values: callRange reads the size at ecx and the ROM address at
// edi.
constexpr size_t ecx = 2, edi = 5;

// A half-open range of part offsets, with {0, 0} standing for empty. overlaps needs at least one
// shared byte; contains allows equal bounds.
struct Range {
  uint64_t start = 0, end = 0; // offsets in the part, end exclusive
  bool overlaps(const Range &other) const { return start < other.end && other.start < end; }
  bool contains(const Range &other) const { return start <= other.start && other.end <= end; }
};

/// The part's offsets a call's ROM address and size cover (empty when outside the part).
Range callRange(const qelsa::CallRecord &call, uint64_t romBase, uint64_t partSize) {
  // With romBase 0x1000, partSize 0x1000, address 0x1800 and size 0x1000, the result is {0x800,
  // 0x1000}, the end clamped to the part.
  uint64_t address = call.in[edi], size = call.in[ecx];
  if (address < romBase || address - romBase >= partSize)
    return {};
  uint64_t start = address - romBase;
  return {start, std::min(partSize, start + size)};
}

// Clamps the region to the part's address window and converts it to offsets. A region at 0x800 of
// size 0x1000, with romBase 0x1000 and partSize 0x2000, gives {0, 0x800}; a region wholly outside
// gives the empty range.
Range regionRange(const qelsa::RegionConfig &region, uint64_t romBase, uint64_t partSize) {
  uint64_t start = std::max<uint64_t>(region.start, romBase);
  // The sum is taken in 64 bits so that a region ending at the top of a 32-bit address space does
  // not wrap.
  uint64_t end = std::min<uint64_t>(uint64_t{region.start} + region.size, romBase + partSize);
  if (start >= end)
    return {};
  return {start - romBase, end - romBase};
}

// Counts the positions in the range where the two images differ, stopping at the end of the
// shorter one.
uint64_t differing(std::span<const uint8_t> before, std::span<const uint8_t> after, const Range &range) {
  uint64_t count = 0;
  for (uint64_t at = range.start; at < range.end && at < before.size() && at < after.size(); ++at)
    count += before[at] != after[at] ? 1 : 0;
  return count;
}

// Subtracts field by field, after minus before, in the member order that the braced initializer
// relies on.
qelsa::FlashCounters difference(const qelsa::FlashCounters &after, const qelsa::FlashCounters &before) {
  return {after.bytesRead - before.bytesRead,     after.bytesWritten - before.bytesWritten,
          after.bytesErased - before.bytesErased, after.blockErases - before.blockErases,
          after.writes - before.writes,           after.busyNs - before.busyNs};
}

} // namespace

ImageCheck compareWithImage(std::string name, std::span<const uint8_t> image, std::span<const uint8_t> part,
                            uint64_t romBase, std::span<const qelsa::RegionConfig> regions) {
  // When compared() is false, differingBytes stays 0 and the two sizes explain the result.
  ImageCheck check{std::move(name), image.size(), part.size(), 0};
  if (!check.compared())
    return check;
  // Marks every byte of a protected region and leaves those bytes out of the count, so the image
  // may differ from the part inside them.
  std::vector<bool> kept(part.size(), false);
  for (const auto &region : regions) {
    Range range = regionRange(region, romBase, part.size());
    std::fill(kept.begin() + static_cast<std::ptrdiff_t>(range.start),
              kept.begin() + static_cast<std::ptrdiff_t>(range.end), true);
  }
  for (size_t at = 0; at < part.size(); ++at)
    check.differingBytes += !kept[at] && image[at] != part[at] ? 1 : 0;
  return check;
}

uint64_t FlashSummary::regionsKept() const {
  return static_cast<uint64_t>(
      std::count_if(regions.begin(), regions.end(), [](const RegionCheck &r) { return r.changedBytes == 0; }));
}

FlashSummary summarize(const FlashRun &run) {
  FlashSummary summary;
  // Uses the shorter of the two images as the part size, so no later index passes the end of
  // either.
  uint64_t partSize = std::min(run.before.size(), run.after.size());

  std::vector<Range> written, lookedAt;
  // Only calls with a range inside the part count. Successful reads, and writes answered
  // unchanged, are recorded as looked at; successful writes as written. Other failed calls are
  // ignored.
  for (const auto &call : run.calls) {
    uint8_t status = static_cast<uint8_t>(call.out[0]);
    Range range = callRange(call, run.romBase, partSize);
    if (range.start == range.end)
      continue;
    if (call.function == readRomCall && status == qelsa::statusSuccess) {
      lookedAt.push_back(range);
    } else if (call.function == writeRomCall || call.function == writeImageCall) {
      // 51h answering CL = 1 wrote nothing: the caller issues the block again.
      bool again = call.function == writeImageCall && (call.out[ecx] & 0xFF) == 1;
      if (status == qelsa::statusSuccess && !again)
        written.push_back(range);
      else if (status == qelsa::statusUnchanged)
        lookedAt.push_back(range);
    }
  }

  std::vector<Range> kept;
  for (const auto &region : run.regions) {
    Range range = regionRange(region, run.romBase, partSize);
    // A region outside the part is still listed, with inside false and no byte count.
    RegionCheck check{region, range.start != range.end, 0};
    if (check.inside) {
      kept.push_back(range);
      check.changedBytes = differing(run.before, run.after, range);
    }
    summary.regions.push_back(check);
  }

  auto any = [](const std::vector<Range> &ranges, auto test) {
    return std::any_of(ranges.begin(), ranges.end(), test);
  };
  // Walks the block runs from offset 0 in order. Runs of 4 × 0x1000 and then 2 × 0x8000 give
  // blocks at 0, 0x1000, 0x2000, 0x3000, 0x4000 and 0xC000; blocks starting at or past the part
  // size are not counted.
  uint64_t offset = 0;
  for (const auto &blockRun : run.blocks) {
    for (uint32_t i = 0; i < blockRun.count && offset < partSize; ++i, offset += blockRun.size) {
      Range block{offset, std::min(partSize, offset + blockRun.size)};
      ++summary.blocks;
      if (differing(run.before, run.after, block) != 0)
        ++summary.changedBlocks;
      // Precedence: any overlapping write makes the block written. Otherwise a protected region
      // must hold the whole block for it to count as kept, then any touching read counts it as
      // unchanged, and otherwise it was not reached. changedBlocks is counted independently of
      // these four.
      if (any(written, [&](const Range &r) { return r.overlaps(block); }))
        ++summary.written;
      else if (any(kept, [&](const Range &r) { return r.contains(block); }))
        ++summary.protectedKept;
      else if (any(lookedAt, [&](const Range &r) { return r.overlaps(block); }))
        ++summary.unchanged;
      else
        ++summary.notReached;
    }
  }
  summary.completions.assign(run.completions.begin(), run.completions.end());
  // These are differences from the snapshot, so activity earlier in the boot is left out.
  summary.smis = run.smisAfter - run.smisBefore;
  summary.counters = difference(run.countersAfter, run.countersBefore);
  return summary;
}

// Records log lengths rather than copies, so that summarize can take only the later entries.
FlashSnapshot takeSnapshot(qelsa::QelsaFirmware &firmware) {
  FlashSnapshot snapshot;
  snapshot.rom = firmware.currentRom();
  auto contents = firmware.flash(snapshot.rom).contents();
  snapshot.bytes.assign(contents.begin(), contents.end());
  snapshot.counters = firmware.flashCounters();
  snapshot.smis = firmware.smiCount();
  snapshot.calls = firmware.calls().size();
  snapshot.completions = firmware.completions().size();
  return snapshot;
}

FlashSummary summarize(const FlashSnapshot &before, qelsa::QelsaFirmware &after) {
  auto &part = after.flash(before.rom);
  const auto &calls = after.calls();
  // min keeps subspan within bounds if a log is now shorter than the recorded length.
  size_t first = std::min(before.calls, calls.size());
  FlashRun run;
  run.romBase = part.base();
  run.before = before.bytes;
  run.after = std::as_const(part).contents();
  run.blocks = part.blocks();
  run.regions = after.config().regions;
  run.calls = std::span<const qelsa::CallRecord>(calls).subspan(first);
  const auto &completions = after.completions();
  run.completions =
      std::span<const qelsa::Completion>(completions).subspan(std::min(before.completions, completions.size()));
  run.countersBefore = before.counters;
  run.countersAfter = after.flashCounters();
  run.smisBefore = before.smis;
  run.smisAfter = after.smiCount();
  return summarize(run);
}

// Actions 0 to 2 have names; any other action prints as its number.
std::string completionAction(uint8_t action) {
  switch (action) {
  case 0:
    return "none";
  case 1:
    return "shutdown";
  case 2:
    return "reboot";
  default:
    return "action " + std::to_string(action);
  }
}

// Picks the largest unit the value reaches and truncates to three decimals: 1234567890 ns prints
// as 1.234 s, and 2500 ns as 2.500 us.
std::string formatDuration(uint64_t ns) {
  char text[48];
  if (ns >= 1'000'000'000)
    std::snprintf(text, sizeof text, "%llu.%03llu s", static_cast<unsigned long long>(ns / 1'000'000'000),
                  static_cast<unsigned long long>(ns % 1'000'000'000 / 1'000'000));
  else if (ns >= 1'000'000)
    std::snprintf(text, sizeof text, "%llu.%03llu ms", static_cast<unsigned long long>(ns / 1'000'000),
                  static_cast<unsigned long long>(ns % 1'000'000 / 1'000));
  else if (ns >= 1'000)
    std::snprintf(text, sizeof text, "%llu.%03llu us", static_cast<unsigned long long>(ns / 1'000),
                  static_cast<unsigned long long>(ns % 1'000));
  else
    std::snprintf(text, sizeof text, "%llu ns", static_cast<unsigned long long>(ns));
  return text;
}

void printSummary(std::ostream &out, const FlashSummary &summary) {
  char line[160];
  // Each line is the label padded to 26 columns, followed by the value.
  auto put = [&](const char *label, uint64_t value) {
    std::snprintf(line, sizeof line, "  %-26s %llu\n", label, static_cast<unsigned long long>(value));
    out << line;
  };
  out << "== flash summary ==\n";
  put("blocks", summary.blocks);
  put("written", summary.written);
  put("skipped, unchanged", summary.unchanged);
  put("kept, protected", summary.protectedKept);
  put("not reached", summary.notReached);
  put("blocks now different", summary.changedBlocks);
  put("SMIs", summary.smis);
  put("bytes read", summary.counters.bytesRead);
  put("bytes written", summary.counters.bytesWritten);
  put("bytes erased", summary.counters.bytesErased);
  std::snprintf(line, sizeof line, "  %-26s %s\n", "modelled flash time",
                formatDuration(summary.counters.busyNs).c_str());
  out << line;
  // With no completion call, one line still reports that it was not called.
  if (summary.completions.empty()) {
    std::snprintf(line, sizeof line, "  %-26s %s\n", "completion (16h)", "not called");
    out << line;
  }
  for (const auto &completion : summary.completions) {
    std::snprintf(line, sizeof line, "  %-26s %s%s\n", "completion (16h)", completionAction(completion.action).c_str(),
                  completion.flag != 0 ? ", clear-CMOS request" : "");
    out << line;
  }
  std::snprintf(line, sizeof line, "protected regions: %llu of %llu kept their bytes\n",
                static_cast<unsigned long long>(summary.regionsKept()),
                static_cast<unsigned long long>(summary.regions.size()));
  out << line;
  for (const auto &check : summary.regions) {
    const auto &r = check.region;
    // Region ends print inclusively: start 0x1000 with size 0x800 shows 0x00001000..0x000017FF,
    // and a zero size shows the start twice.
    std::snprintf(line, sizeof line, "  0x%08X..0x%08llX type %02Xh %-9s ", r.start,
                  static_cast<unsigned long long>(uint64_t{r.start} + r.size - (r.size ? 1 : 0)), r.type,
                  r.isPrivate ? "private" : "protected");
    out << line;
    if (!check.inside)
      out << "outside the part\n";
    else if (check.changedBytes == 0)
      out << "kept\n";
    else
      out << "CHANGED (" << check.changedBytes << " bytes)\n";
  }
  if (!summary.image)
    return;
  const auto &image = *summary.image;
  out << "part against " << image.name << ": ";
  if (!image.compared())
    out << "not compared (image " << image.imageBytes << " bytes, part " << image.partBytes << ")\n";
  else if (image.equal())
    out << "equal outside the protected regions\n";
  else
    out << image.differingBytes << " bytes differ outside the protected regions\n";
}

std::string jsonString(std::string_view text) {
  std::string quoted = "\"";
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      quoted += '\\';
      quoted += ch;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted += ch;
    }
  }
  return quoted + "\"";
}

void printSummaryJson(std::ostream &out, const FlashSummary &summary) {
  auto flag = [](bool value) { return value ? "true" : "false"; };
  const auto &c = summary.counters;
  out << "{\"blocks\": " << summary.blocks << ", \"written\": " << summary.written
      << ", \"unchanged\": " << summary.unchanged << ", \"protectedKept\": " << summary.protectedKept
      << ", \"notReached\": " << summary.notReached << ", \"blocksNowDifferent\": " << summary.changedBlocks
      << ", \"smis\": " << summary.smis << ", \"bytesRead\": " << c.bytesRead
      << ", \"bytesWritten\": " << c.bytesWritten << ", \"bytesErased\": " << c.bytesErased
      << ", \"flashTimeNs\": " << c.busyNs << ", \"completions\": [";
  // The separator is empty before the first element and ", " after it, so no trailing comma is
  // written.
  const char *separator = "";
  for (const auto &completion : summary.completions) {
    out << separator << "{\"action\": " << jsonString(completionAction(completion.action))
        << ", \"clearCmos\": " << flag(completion.flag != 0) << "}";
    separator = ", ";
  }
  out << "], \"regionsKept\": " << summary.regionsKept() << ", \"regions\": [";
  separator = "";
  for (const auto &check : summary.regions) {
    const auto &r = check.region;
    // unsigned{r.type} makes the type print as a number.
    out << separator << "{\"start\": " << r.start << ", \"size\": " << r.size << ", \"type\": " << unsigned{r.type}
        << ", \"private\": " << flag(r.isPrivate) << ", \"insidePart\": " << flag(check.inside)
        << ", \"changedBytes\": " << check.changedBytes << "}";
    separator = ", ";
  }
  out << "]";
  // The image member is written only when summary.image is set.
  if (summary.image) {
    const auto &image = *summary.image;
    out << ", \"image\": {\"name\": " << jsonString(image.name) << ", \"imageBytes\": " << image.imageBytes
        << ", \"partBytes\": " << image.partBytes << ", \"compared\": " << flag(image.compared())
        << ", \"differingBytes\": " << image.differingBytes << ", \"equal\": " << flag(image.equal()) << "}";
  }
  out << "}";
}

} // namespace vp::cli
