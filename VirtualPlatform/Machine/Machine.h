#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "VirtualPlatform/Machine/AcpiTables.h"
#include "VirtualPlatform/Machine/ChipsetPorts.h"
#include "VirtualPlatform/Machine/Clock.h"
#include "VirtualPlatform/Machine/Cmos.h"
#include "VirtualPlatform/Machine/Cpu.h"
#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Machine/IoBus.h"
#include "VirtualPlatform/Machine/MmioBus.h"
#include "VirtualPlatform/Machine/PciBus.h"
#include "VirtualPlatform/Machine/PersistentState.h"
#include "VirtualPlatform/Machine/PhysicalMemory.h"
#include "VirtualPlatform/Machine/RunEnd.h"
#include "VirtualPlatform/Machine/Trace.h"
#include "VirtualPlatform/Profiles/Profile.h"

namespace vp {

// One boot of the virtual platform, built from a profile: RAM, buses, CPU,
// chipset ports, ACPI tables, and the device models the profile asks for.
//
// A reset ends the Machine: the boot loop catches BootEnded, destroys the
// Machine and builds the next one on the same PersistentState, which is all
// that carries over (CMOS, model blobs, boot count).
//
// RAM sits at fixed host addresses, so only one Machine may exist at a
// time; constructing a second throws std::logic_error.
class Machine {
public:
  Machine(const ProfileData &profile, PersistentState &state, const DeviceRegistry &devices = globalDeviceRegistry());
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // The live Machine, for host library code reached from drivers.
  static Machine &current();
  static Machine *currentOrNull();

  const ProfileData &profile() const { return profile_; }
  PersistentState &persistent() { return state_; }
  // The first boot of a fresh machine: what a profile presets (variables...) is laid down then only.
  bool firstBoot() const { return state_.boots == 1; }
  Clock &clock() { return clock_; }
  Trace &trace() { return trace_; }
  PhysicalMemory &memory() { return memory_; }
  IoBus &io() { return io_; }
  MmioBus &mmio() { return mmio_; }
  PciBus &pci() { return pci_; }
  Cpu &cpu() { return cpu_; }
  Cmos &cmos() { return cmos_; }
  AcpiTables &acpi() { return *acpi_; }

  // Attaches and resets the device; the Machine owns it from then on.
  Device &addDevice(std::unique_ptr<Device> device);
  Device *device(std::string_view name) const;
  template <class T> T *findDevice() const {
    for (const auto &device : devices_)
      if (auto *match = dynamic_cast<T *>(device.get()))
        return match;
    return nullptr;
  }
  // Every device of type T (or implementing interface T), in the order added.
  template <class T> std::vector<T *> findDevices() const {
    std::vector<T *> matches;
    for (const auto &device : devices_)
      if (auto *match = dynamic_cast<T *>(device.get()))
        matches.push_back(match);
    return matches;
  }
  void resetDevices();

private:
  // First member: claims the single-machine slot before anything is mapped.
  struct Slot {
    explicit Slot(Machine *machine);
    ~Slot();
    Slot(const Slot &) = delete;
    Slot &operator=(const Slot &) = delete;
  };

  void reserveMemory();
  void setUpCpu();
  void setUpChipset();
  void addPciFunctions();

  Slot slot_;
  ProfileData profile_;
  PersistentState &state_;
  Clock clock_;
  Trace trace_;
  PhysicalMemory memory_;
  IoBus io_;
  MmioBus mmio_;
  Cpu cpu_;
  Cmos cmos_;
  ResetRegister reset_;
  PostCodePort postCodes_;
  PciBus pci_;
  std::optional<AcpiTables> acpi_;
  // Last: devices go before the buses they are attached to.
  std::vector<std::unique_ptr<Device>> devices_;
};

} // namespace vp
