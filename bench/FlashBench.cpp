// The engine's normal flash writing a whole image to the reference
// firmware's NOR part: 16 and 32 MiB parts of 64 KiB blocks, with none, a few
// or every block of the image changed. Each iteration starts from the same
// ROM contents; the counters are per run: modelled flash time, bytes erased
// and written per byte changed, SMIs served, host CPU time, and beside it the
// floor measured in the same run: what the bytes the run moved cost at the
// least on this machine (each byte read or written copied twice, block by
// block into the call's buffer and out of it, and each byte read compared
// once), with the ratio of the two as `floor_ratio`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FlashProbe.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace {

constexpr uint32_t blockSize = 0x10000;
const EFI_GUID probeGuid = FLASH_PROBE_PROTOCOL_GUID;

void require(bool ok, const char *what) {
  if (!ok)
    throw std::runtime_error(std::string("flash bench: ") + what);
}

/// A booted machine with the engine's write operations and an image buffer the size of the ROM.
class Bench {
public:
  explicit Bench(uint32_t romSize) : romSize_(romSize) {
    char flash[96];
    std::snprintf(flash, sizeof flash, "[qelsa.flash]\nsize = %u\nblocks = 64K*%u\n", romSize, romSize / blockSize);
    // Every iteration adds its modelled flash time to the virtual clock: keep the watchdog far away.
    // No trace: nothing reads it, and the firmware's call log keeps guest memory only for one.
    std::string text = "[machine]\nwatchdog.seconds = 1000000\n[trace]\nenabled = no\n"
                       "[qelsa]\nsession = yes\nlevels = 0x14\n"
                       "cmdbuf.address = 0x0FA00000\ncmdbuf.size = 2M\n"
                       "imgbuf.address = 0x0FC00000\nimgbuf.size = 2M\n" +
                       std::string(flash);
    platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("flash-bench", text));
    firmware_ = &platform_->boot();
    EFI_HANDLE handle = nullptr;
    require(firmware_->loadModule("FlashProbeDxe", &handle) == EFI_SUCCESS, "cannot load FlashProbeDxe");
    require(firmware_->startImage(handle) == EFI_SUCCESS, "cannot start FlashProbeDxe");
    auto *bs = firmware_->systemTable()->BootServices;
    require(bs->LocateProtocol(const_cast<EFI_GUID *>(&probeGuid), nullptr, reinterpret_cast<void **>(&probe_)) ==
                EFI_SUCCESS,
            "no probe protocol");
    probe_->SetDefaultSettings(&probe_->Global->Settings);
    require(probe_->QelsaInit() == 0, "QelsaInit failed");
    require(probe_->LoadFlashBlockTable(), "no flash block table");
    require(probe_->Rom->RomSize == romSize, "unexpected ROM size");
    void *buffer = nullptr;
    require(bs->AllocatePool(EfiBootServicesData, romSize, &buffer) == EFI_SUCCESS, "no image buffer");
    probe_->Global->m_pbyNewBiosImage = static_cast<UINT8 *>(buffer);
    auto contents = model().flash().contents();
    original_.assign(contents.begin(), contents.end());
  }

  vp::qelsa::QelsaFirmware &model() { return *firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>(); }

  /// The ROM back to its first contents; the image is that with `changed` blocks, spread evenly, inverted.
  /// Returns the bytes the image changes.
  uint64_t prepare(uint32_t changed) {
    auto contents = model().flash().contents();
    std::copy(original_.begin(), original_.end(), contents.begin());
    uint8_t *image = probe_->Global->m_pbyNewBiosImage;
    std::memcpy(image, original_.data(), romSize_);
    uint32_t blocks = romSize_ / blockSize;
    for (uint32_t i = 0; i < changed; ++i) {
      uint8_t *block = image + uint64_t{i} * blocks / changed * blockSize;
      for (uint32_t at = 0; at < blockSize; ++at)
        block[at] = static_cast<uint8_t>(~block[at]);
    }
    model().clearCalls();
    return uint64_t{changed} * blockSize;
  }

  /// Runs the engine's writer; empty on success, else what went wrong.
  std::string write() {
    bool ok = false;
    auto outcome = firmware_->run([&] { ok = probe_->RunNormalFlash(nullptr, 0); });
    if (outcome.kind != vp::BootOutcome::Kind::Returned)
      return "the run ended: " + outcome.reason;
    return ok ? "" : "RunNormalFlash failed";
  }

private:
  uint32_t romSize_;
  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *firmware_ = nullptr;
  FLASH_PROBE_PROTOCOL *probe_ = nullptr;
  std::vector<uint8_t> original_;
};

/// Host CPU seconds per byte of plain copies and a plain compare, taken the
/// way a run moves its bytes: block by block from the part through a
/// block-sized call buffer into a block-sized read buffer, compared with the
/// image at the same place.
class Floor {
public:
  explicit Floor(uint32_t romSize) : part_(romSize, 0x5A), image_(romSize, 0x5A), call_(blockSize), read_(blockSize) {}

  void measure() {
    std::clock_t start = std::clock();
    for (size_t offset = 0; offset < part_.size(); offset += blockSize) {
      std::memcpy(call_.data(), part_.data() + offset, blockSize);
      benchmark::ClobberMemory();
      std::memcpy(read_.data(), call_.data(), blockSize);
      benchmark::ClobberMemory();
    }
    std::clock_t copied = std::clock();
    for (size_t offset = 0; offset < part_.size(); offset += blockSize) {
      int order = std::memcmp(read_.data(), image_.data() + offset, blockSize);
      benchmark::DoNotOptimize(order);
    }
    std::clock_t compared = std::clock();
    copySeconds_ += static_cast<double>(copied - start) / CLOCKS_PER_SEC;
    compareSeconds_ += static_cast<double>(compared - copied) / CLOCKS_PER_SEC;
    measuredBytes_ += part_.size();
  }

  /// The least a run that read and wrote these bytes could cost.
  double seconds(uint64_t bytesRead, uint64_t bytesWritten) const {
    if (measuredBytes_ == 0)
      return 0;
    double perCopiedPair = copySeconds_ / static_cast<double>(measuredBytes_);
    double perCompared = compareSeconds_ / static_cast<double>(measuredBytes_);
    return perCopiedPair * static_cast<double>(bytesRead + bytesWritten) + perCompared * static_cast<double>(bytesRead);
  }

private:
  std::vector<uint8_t> part_, image_, call_, read_;
  double copySeconds_ = 0, compareSeconds_ = 0;
  uint64_t measuredBytes_ = 0;
};

double perByte(uint64_t bytes, uint64_t changed) {
  return changed == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(changed);
}

// Arguments: ROM size in MiB, percent of blocks changed.
void NormalFlash(benchmark::State &state) {
  uint32_t romSize = static_cast<uint32_t>(state.range(0)) << 20;
  uint32_t blocks = romSize / blockSize;
  auto changed = static_cast<uint32_t>((uint64_t{blocks} * static_cast<uint64_t>(state.range(1)) + 50) / 100);
  Bench bench(romSize);
  Floor floor(romSize);
  uint64_t busyNs = 0, erased = 0, written = 0, read = 0, smis = 0, bytesChanged = 0;
  double cpuSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bytesChanged += bench.prepare(changed);
    auto counters = bench.model().flashCounters();
    uint64_t smisBefore = bench.model().smiCount();
    std::clock_t cpuBefore = std::clock();
    state.ResumeTiming();
    std::string error = bench.write();
    state.PauseTiming();
    cpuSeconds += static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    auto after = bench.model().flashCounters();
    floor.measure();
    read += after.bytesRead - counters.bytesRead;
    busyNs += after.busyNs - counters.busyNs;
    erased += after.bytesErased - counters.bytesErased;
    written += after.bytesWritten - counters.bytesWritten;
    smis += bench.model().smiCount() - smisBefore;
    state.ResumeTiming();
  }
  using benchmark::Counter;
  state.counters["blocks_changed"] = changed;
  state.counters["flash_s"] = Counter(static_cast<double>(busyNs) / 1e9, Counter::kAvgIterations);
  state.counters["erased_per_changed"] = perByte(erased, bytesChanged);
  state.counters["written_per_changed"] = perByte(written, bytesChanged);
  state.counters["erased_bytes"] = Counter(static_cast<double>(erased), Counter::kAvgIterations);
  state.counters["written_bytes"] = Counter(static_cast<double>(written), Counter::kAvgIterations);
  state.counters["SMIs"] = Counter(static_cast<double>(smis), Counter::kAvgIterations);
  state.counters["host_cpu_s"] = Counter(cpuSeconds, Counter::kAvgIterations);
  double floorSeconds = floor.seconds(read, written);
  state.counters["floor_s"] = Counter(floorSeconds, Counter::kAvgIterations);
  state.counters["floor_ratio"] = floorSeconds > 0 ? cpuSeconds / floorSeconds : 0.0;
}

BENCHMARK(NormalFlash)
    ->ArgNames({"MiB", "pct"})
    ->ArgsProduct({{16, 32}, {0, 3, 100}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
