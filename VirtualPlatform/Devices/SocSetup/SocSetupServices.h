// Platform services the processor setup page calls, as models:
//  - the processor maker's configuration block {7189E04E-...}: a token store
//    that keeps its values across boots; every call is recorded;
//  - the defaults-request service {0DE50221-...};
//  - the register-access service {264272B3-...} with the three registers
//    the page reads.
//
// Profile section [soc_setup] (at most one):
//   config_block = yes        offer the configuration-block service
//   defaults_request = no     "no", "yes" (defaults asked for), "error"
//                             (the query fails) or "absent" (no service)
//   register_access = yes     offer the register-access service
//   package_register = 0      value of register 0x0005D258
//   fuse_register = 0         value of register 0x0005D25C
//   power_register = 0        value of register 0x0005D378
//   smm_communication = yes   offer SMM communication {C68ED8E2-...}; each
//                             message is recorded
//   debug_print = yes         offer the maker's debug print {669ED5B1-...};
//                             each line is recorded with its level
//   comm_buffer = yes         token 0x27001 points at a pre-allocated SMM
//                             communication buffer; "no" leaves it 0
// The S3 save table's shared PCD tokens 0x27000..0x27003 of token space
// {7788ADF0-...} are served here (0 at each boot) unless [pcd] sections
// give them.
// The SMM ready-to-lock protocol {60FF8964-...} is installed on request
// (installReadyToLock), as the platform does when it locks SMM.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <Uefi.h>

#include "VirtualPlatform/Devices/I2c/PcdModel.h"
#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Services/FirmwareDevice.h"

namespace vp {

class DeviceRegistry;
class Firmware;
class Machine;
class ProfileSchema;

struct SocSetupConfig {
  bool configBlock = true;
  std::string defaultsRequest = "no";
  bool registerAccess = true;
  uint32_t packageRegister = 0, fuseRegister = 0, powerRegister = 0;
  bool smmCommunication = true;
  bool debugPrint = true;
  bool commBuffer = true;
};

struct DebugLine {
  uint64_t level = 0;
  std::string text;
};

/// One call to the configuration-block service.
struct ConfigBlockCall {
  enum class Kind { Acquire, Release, Commit, Level, SetBoolean, Set8, Set16, Set32, Get32 } kind;
  uint8_t level = 0;
  uint32_t token = 0;
  uint32_t value = 0;
  bool operator==(const ConfigBlockCall &) const = default;
};

class SocSetupServices : public Device, public FirmwareDevice, public PcdSource {
public:
  static constexpr const char *section = "soc_setup";
  static constexpr uint32_t resetMark = 0x56434552; // "RECV"
  static constexpr uint32_t hashToken = 0xB331378E;

  SocSetupServices(SocSetupConfig config) : Device(section), config_(std::move(config)) {}
  void attach(Machine &machine) override { machine_ = &machine; }
  void reset() override { calls_.clear(); }
  void install(Firmware &firmware) override;

  const SocSetupConfig &config() const { return config_; }
  /// The block's tokens (persisted across boots).
  std::map<uint32_t, uint32_t> tokens() const;
  void setToken(uint32_t token, uint32_t value);
  /// What other firmware does when it resets the block: all tokens gone, "RECV" in the hash token.
  void resetBlock();
  const std::vector<ConfigBlockCall> &calls() const { return calls_; }
  void record(ConfigBlockCall call) { calls_.push_back(call); }
  std::vector<uint32_t> registerReads() const { return registerReads_; }
  void recordRegisterRead(uint32_t address) { registerReads_.push_back(address); }
  bool acquired = false;

  const std::vector<std::vector<uint8_t>> &smmMessages() const { return smmMessages_; }
  void recordSmmMessage(std::vector<uint8_t> message) { smmMessages_.push_back(std::move(message)); }
  const std::vector<DebugLine> &debugLines() const { return debugLines_; }
  void recordDebugLine(DebugLine line) { debugLines_.push_back(std::move(line)); }
  /// The platform locks SMM: installs the ready-to-lock protocol.
  void installReadyToLock(Firmware &firmware);
  uint64_t *pcdToken(const EFI_GUID &space, uint64_t token, unsigned &size) override;
  /// Bytes of the SMM communication buffer the platform provides in token 0x27001.
  static constexpr size_t commBufferSize = 64;

private:
  SocSetupConfig config_;
  Machine *machine_ = nullptr;
  std::vector<ConfigBlockCall> calls_;
  std::vector<uint32_t> registerReads_;
  std::vector<std::vector<uint8_t>> smmMessages_;
  std::vector<DebugLine> debugLines_;
  uint64_t s3Tokens_[4] = {}; // 0x27000..0x27003
};

void registerSocSetupServices(ProfileSchema &schema, DeviceRegistry &registry);

} // namespace vp
