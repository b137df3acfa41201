// An I2C bus controller as the firmware publishes it: a handle with a device
// path and the I2C master protocol. Requests go to the I2cTarget devices of
// the machine on the same bus; each costs bus time on the virtual clock and
// is recorded (trace note "i2c ..." and the controller's own log).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Protocol/I2cMaster.h>
#include <Uefi.h>

#include "VirtualPlatform/Devices/I2c/I2cBus.h"
#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Services/FirmwareDevice.h"

namespace vp {

class Machine;

struct I2cRequestRecord {
  uint8_t address = 0;
  std::vector<I2cOperation> operations;
  EFI_STATUS status = EFI_SUCCESS;
};

class I2cMasterModel : public Device, public FirmwareDevice {
public:
  // How the controller's device path begins: with its memory-mapped node, or
  // with a PCI node in front of it.
  enum class PathStart { MemoryMapped, Pci };

  I2cMasterModel(std::string name, uint64_t base, PathStart start);

  void attach(Machine &machine) override;
  void reset() override;
  void install(Firmware &firmware) override;

  uint64_t base() const { return base_; }
  EFI_HANDLE handle() const { return handle_; }
  const EFI_I2C_MASTER_PROTOCOL *protocol() const { return &block_.api; }
  uint64_t busFrequency() const { return frequency_; }
  const std::vector<I2cRequestRecord> &requests() const { return requests_; }
  const std::vector<uint8_t> &devicePath() const { return path_; }

  static constexpr uint64_t defaultFrequency = 100000;

private:
  struct ProtocolBlock {
    EFI_I2C_MASTER_PROTOCOL api;
    I2cMasterModel *self;
  };
  static I2cMasterModel *from(const EFI_I2C_MASTER_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetBusFrequency(const EFI_I2C_MASTER_PROTOCOL *This, UINTN *BusClockHertz);
  static EFI_STATUS EFIAPI Reset(const EFI_I2C_MASTER_PROTOCOL *This);
  static EFI_STATUS EFIAPI StartRequest(const EFI_I2C_MASTER_PROTOCOL *This, UINTN SlaveAddress,
                                        EFI_I2C_REQUEST_PACKET *RequestPacket, EFI_EVENT Event, EFI_STATUS *I2cStatus);

  EFI_STATUS request(UINTN address, EFI_I2C_REQUEST_PACKET *packet);
  I2cTarget *target(uint8_t address) const;
  void chargeBusTime(size_t bytes);
  void trace(const I2cRequestRecord &record);

  uint64_t base_;
  PathStart start_;
  Machine *machine_ = nullptr;
  ProtocolBlock block_{};
  EFI_I2C_CONTROLLER_CAPABILITIES capabilities_{};
  std::vector<uint8_t> path_;
  EFI_HANDLE handle_ = nullptr;
  uint64_t frequency_ = defaultFrequency;
  std::vector<I2cRequestRecord> requests_;
};

} // namespace vp
