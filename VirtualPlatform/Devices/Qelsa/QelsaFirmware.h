// The reference Qelsa firmware: the SMM side of the software-SMI service
// interface, written from the call contract (registers, data blocks,
// statuses) alone. It answers on the SMI command port through the boot's
// Firmware, publishes the "QelsaParamBuffer" variable, keeps sessions and
// security levels, the firmware-reserved buffers, a NOR flash part per ROM,
// and records every call with the guest memory it read and wrote (the bytes
// only while the machine traces SMIs).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "VirtualPlatform/Devices/Qelsa/QelsaConfig.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFlashPart.h"
#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Services/FirmwareDevice.h"

namespace vp {
class Machine;
struct MmioDevice;
} // namespace vp

namespace vp::qelsa {

using Registers = std::array<uint32_t, 6>; // EAX EBX ECX EDX ESI EDI

inline constexpr uint32_t signature = 0x245A344B;
inline constexpr uint8_t commandValue = 0xEF;
inline constexpr uint8_t statusSuccess = 0x00;
inline constexpr uint8_t statusLocked = 0x01;
inline constexpr uint8_t statusFailed = 0x01;
inline constexpr uint8_t statusBadLevel = 0x03;
inline constexpr uint8_t statusUnchanged = 0x29;
inline constexpr uint8_t statusRegionLocked = 0x2A;
inline constexpr uint8_t statusRelock = 0x2B;

/// The descriptor list of the secure capsule (48h) and the OEM secure flash (4Ch): a count, four
/// zero bytes, then 2048 slots of a u64 length and a u64 address.
inline constexpr uint32_t descriptorListSize = 32776;
inline constexpr uint32_t descriptorHead = 8;
inline constexpr uint32_t descriptorSlots = 2048;
inline constexpr uint32_t descriptorSlotSize = 16;

/// One piece of guest memory a call read or wrote; its bytes (up to a limit)
/// are kept while the machine traces SMIs.
struct GuestAccess {
  static constexpr size_t keptBytes = 4096;
  bool write = false;
  uint32_t address = 0;
  uint32_t length = 0;
  std::vector<uint8_t> bytes;
};

struct CallRecord {
  uint8_t function = 0;
  Registers in{};
  Registers out{};
  bool viaParamBlock = false;
  uint32_t securityLevel = 0; // the session's level when the call was served
  std::vector<GuestAccess> accesses;
};

struct ConditionRecord {
  uint8_t type = 0;
  uint8_t format = 0;
  std::vector<uint8_t> data;
};

/// A PFAT package the executor took (42h): chunk index, data type, where its script sent it, the result code.
struct PfatPackage {
  uint8_t index = 0;
  uint8_t type = 0;
  uint32_t address = 0;
  uint32_t size = 0;
  uint64_t result = 0;
};
/// Result codes of the PFAT executor (0: written).
inline constexpr uint64_t pfatBadScript = 0x8000000000000001ull;
inline constexpr uint64_t pfatBadSize = 0x8000000000000002ull;
inline constexpr uint64_t pfatBadCertificate = 0x8000000000000003ull;
inline constexpr uint64_t pfatOutside = 0x8000000000000004ull;

struct Completion {
  uint8_t flag = 0;
  uint8_t action = 0;
  uint8_t hint = 0;
};

class QelsaFirmware : public Device, public FirmwareDevice {
public:
  explicit QelsaFirmware(QelsaConfig config);

  void attach(Machine &machine) override;
  void reset() override;
  void install(Firmware &firmware) override;
  void returnedToFirmware() override;

  /// Serves one software SMI; false when it is not a Qelsa call (AL is not 0xEF).
  bool handleSmi(Registers &cpu);

  /// The behaviour in force; tests may change it between calls.
  QelsaConfig &config() { return config_; }
  void addFault(FaultConfig fault);
  void script(ReplyConfig reply);

  QelsaFlashPart &flash(unsigned rom = 0) { return *flash_.at(rom); }
  /// The persistent blob that holds a ROM's contents across boots (seed it before the boot to start from a file).
  static std::string romBlob(unsigned rom) { return "qelsa.rom" + std::to_string(rom); }
  unsigned currentRom() const { return currentRom_; }
  const std::vector<CallRecord> &calls() const { return calls_; }
  std::vector<CallRecord> callsTo(uint8_t function) const;
  void clearCalls() { calls_.clear(); }
  uint64_t smiCount() const { return smis_; }
  uint64_t callCount(uint8_t function) const;
  FlashCounters flashCounters() const;

  uint32_t sessionToken() const { return token_; }
  uint32_t securityLevel() const { return level_; }
  const std::vector<uint32_t> &hookPoints() const { return hookPoints_; }
  const std::vector<Completion> &completions() const { return completions_; }
  /// True from a power-loss fault until the next reset.
  bool powerLost() const { return powerLost_; }
  /// The image handed over with 50h so far.
  const std::vector<uint8_t> &handedImage() const { return handedImage_; }
  /// The image blocks received in 4Dh calls, in order: the flash address asked for and the bytes.
  const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &imageBlocks() const { return imageBlocks_; }
  /// The conditions judged by 45h, in order: type, format and data.
  const std::vector<ConditionRecord> &conditions() const { return conditions_; }

  /// The PFAT packages taken with 42h, in order.
  const std::vector<PfatPackage> &pfatPackages() const { return pfat_.packages; }
  /// The last complete image of each 32h region type.
  const std::map<uint32_t, std::vector<uint8_t>> &regionImages() const { return regionImages_; }
  /// The EC part's contents, kept across boots (QelsaEc.cpp).
  static std::string ecBlob() { return "qelsa.ec"; }
  std::span<const uint8_t> ecContents();
  /// The action the EC took after its last block, once per update: 01h reboot, 05h shutdown, 00h none.
  const std::vector<uint8_t> &ecActions() const { return ecActions_; }
  /// An accepted capsule waits here for the next boot, which writes it to the flash (QelsaSecureFlash.cpp).
  static std::string capsuleBlob() { return "qelsa.capsule"; }
  /// The capsules 48h judged in this boot: true for an accepted one.
  const std::vector<bool> &capsuleVerdicts() const { return capsuleVerdicts_; }
  /// The 49h factory copy restores served in this boot.
  uint32_t factoryRestores() const { return factoryRestores_; }

  /// One line per call: function, registers in and out, guest memory read and written.
  static std::string describe(const CallRecord &record);

private:
  struct FaultState {
    FaultConfig fault;
    uint32_t used = 0;
  };

  void dispatch(uint8_t function, Registers &r);
  bool oemPasswordSmi(Registers &cpu); // QelsaOemPassword.cpp
  void installOemPassword(Firmware &firmware);
  void takeRequest(uint8_t function, const Registers &r); // QelsaFirmwareWrappers.cpp
  bool applyFaults(uint8_t function, Registers &r);
  const FaultState *fault(FaultKind kind, uint8_t function, bool consume);
  bool regionLocked(uint64_t address, uint64_t length) const;
  bool applyScript(uint8_t function, Registers &r);
  bool sessionGate(uint8_t function, Registers &r);

  // Guest memory, recorded in the current call.
  std::vector<uint8_t> guestRead(uint32_t address, uint32_t length);
  void guestWrite(uint32_t address, const std::vector<uint8_t> &bytes);
  void recordAccess(bool write, uint32_t address, std::span<const uint8_t> bytes);

  void identify(Registers &r);
  void platformInfo(Registers &r);
  void romMap(Registers &r);
  void romInfo(Registers &r);
  void readRom(Registers &r);
  void writeRom(Registers &r);
  void flashComplete(Registers &r);
  void regionTable(Registers &r);
  void wholeRomMap(Registers &r);
  void passImage(Registers &r);
  void writeImage(Registers &r);
  void blockWritten();
  void hookPoint(Registers &r);
  void romIndex(Registers &r);
  void authStatus(Registers &r);
  void authLock(Registers &r);
  void authUnlock(Registers &r);
  void reservedMemory(Registers &r);
  void changeAuth(Registers &r);
  void conditionalData(Registers &r); // 45h, QelsaFirmwareChecks.cpp
  void imageCheck(Registers &r);      // 4Dh, QelsaFirmwareChecks.cpp
  // QelsaUpdates.cpp: the PFAT executor (41h, 42h) and the region updates (32h).
  void extraData(Registers &r);
  void extraDataWrite(Registers &r);
  uint64_t runPfatPackage(const std::vector<uint8_t> &data, PfatPackage &package);
  void update32h(Registers &r);
  uint32_t regionLimit(uint32_t type) const;
  uint8_t updatePercentage() const;

  void mapFlashWindow(Machine &machine); // QelsaFlashWindow.cpp
  void ecWrite(Registers &r);            // 20h, QelsaEc.cpp
  void ecPartInfo(Registers &r);         // 21h, QelsaEc.cpp
  void secureCapsule(Registers &r);      // 48h, QelsaSecureFlash.cpp
  void factoryCopy(Registers &r);        // 49h, QelsaSecureFlash.cpp
  bool serveEcOrSecure(uint8_t function, Registers &r);
  void powerOnUpdates(); // the EC part and a staged capsule at power-on, QelsaSecureFlash.cpp

  /// Appends the pieces a descriptor list names to `into`; false for a list that names no piece, an
  /// empty or wrapping one, or more than `total` bytes in all (QelsaSecureFlash.cpp).
  bool gatherDescriptors(const std::vector<uint8_t> &list, uint64_t total, std::vector<uint8_t> &into);
  void commonFlashCheck(Registers &r); // 44h, QelsaOemFlash.cpp
  void oemSecureFlash(Registers &r);   // 4Ch, QelsaOemFlash.cpp

  uint32_t nextToken();
  bool readParamBlock(Registers &r);
  void writeParamBlock(const Registers &r);

  QelsaConfig config_;
  Machine *machine_ = nullptr;
  Firmware *firmware_ = nullptr; // its volumes hold the capsule file of a hand-over through the ESP
  std::vector<std::unique_ptr<QelsaFlashPart>> flash_;
  std::vector<FaultState> faults_;
  unsigned currentRom_ = 0;
  uint32_t token_ = 0; // 0: no session lock
  uint32_t tokenSeed_ = 0x51A7C0DE;
  uint32_t level_ = 0;
  uint64_t smis_ = 0;
  std::map<uint8_t, uint64_t> perFunction_;
  std::vector<CallRecord> calls_;
  CallRecord *current_ = nullptr;
  std::vector<uint32_t> hookPoints_;
  std::vector<Completion> completions_;
  uint8_t pendingAction_ = 0; // 16h action taken when control returns to the firmware
  // The image handed over with 50h: chunks announced, chunks received, the bytes, the verdict.
  uint32_t chunksExpected_ = 0;
  uint32_t chunksReceived_ = 0;
  std::vector<uint8_t> handedImage_;
  bool powerLost_ = false;
  // The 4Dh dialogue: blocks received, the next ask, whether a block is awaited.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> imageBlocks_;
  size_t imageAsk_ = 0;
  bool imageAwaiting_ = false;
  bool imageDecided_ = false;
  bool imageSignatureSeen_ = false;
  std::vector<ConditionRecord> conditions_;
  std::shared_ptr<MmioDevice> window_; // the memory-mapped flash
  struct {
    uint32_t announced = 0; // package size of the last 41h announce
    uint64_t result = 0;    // of the last package
    std::vector<PfatPackage> packages;
  } pfat_;
  struct {
    std::vector<uint8_t> receiving;
    uint32_t receivingType = 0;
    uint32_t total = 0;
    bool started = false; // an image is complete and its update runs
    uint32_t type = 0;
    uint64_t since = 0;
    uint32_t stuckPolls = 0;
  } update32h_;
  std::map<uint32_t, std::vector<uint8_t>> regionImages_;
  // The EC update in progress: the next block index and where it goes; the actions taken.
  uint32_t ecNextBlock_ = 0;
  uint64_t ecOffset_ = 0;
  std::vector<uint8_t> ecActions_;
  uint8_t ecPendingAction_ = 0; // taken when control returns to the firmware, like 16h's
  // The capsule gathered through the firmware's image buffer, chunk by chunk.
  std::vector<uint8_t> capsule_;
  std::vector<bool> capsuleVerdicts_;
  uint32_t factoryRestores_ = 0;
};

} // namespace vp::qelsa
