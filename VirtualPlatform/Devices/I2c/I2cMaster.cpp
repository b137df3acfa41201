/*
 * Models an I2C bus controller for the firmware side. The constructor fills a protocol table whose
 * entry points are static functions, and install publishes that table with a device path built
 * byte by byte, both on one handle. Each entry point finds the model again from the protocol
 * pointer through the enclosing ProtocolBlock. A request is checked and copied into an
 * I2cRequestRecord, then charged to the machine clock at the current bus frequency. It is handed
 * to the first I2cTarget on the same bus that answers the address, then copied back, traced and
 * logged. attach must have run before any request, since the target lookup, the clock and the
 * trace all go through machine_.
 */
#include "VirtualPlatform/Devices/I2c/I2cMaster.h"

#include <cstdio>

#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace vp {

namespace {

const EFI_GUID i2cMasterGuid = EFI_I2C_MASTER_PROTOCOL_GUID;
const EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;

constexpr uint64_t controllerWindow = 0x1000;
constexpr uint32_t memoryTypeMmio = 11; // EfiMemoryMappedIO
constexpr uint8_t defaultPciDevice = 0x15;
constexpr uint8_t sevenBitMask = 0x7F;
constexpr uint64_t bitsPerByte = 9; // eight data bits and the acknowledge
// Ordered from fastest to slowest so SetBusFrequency can take the first one that does not exceed
// the request.
constexpr uint64_t supportedFrequencies[] = {1000000, 400000, 100000};

void put16(std::vector<uint8_t> &out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t value) {
  put16(out, static_cast<uint16_t>(value));
  put16(out, static_cast<uint16_t>(value >> 16));
}
void put64(std::vector<uint8_t> &out, uint64_t value) {
  put32(out, static_cast<uint32_t>(value));
  put32(out, static_cast<uint32_t>(value >> 32));
}

// Lays out the path bytes: an optional PCI node with function 0 and the default device, a
// memory-mapped node over the controller window (base 0xFE000000 covers 0xFE000000..0xFE000FFF),
// and the end node, with every length little-endian.
std::vector<uint8_t> buildPath(uint64_t base, I2cMasterModel::PathStart start) {
  std::vector<uint8_t> path;
  if (start == I2cMasterModel::PathStart::Pci) {
    path.insert(path.end(), {HARDWARE_DEVICE_PATH, HW_PCI_DP});
    put16(path, sizeof(PCI_DEVICE_PATH));
    path.insert(path.end(), {0, defaultPciDevice});
  }
  path.insert(path.end(), {HARDWARE_DEVICE_PATH, HW_MEMMAP_DP});
  put16(path, sizeof(MEMMAP_DEVICE_PATH));
  put32(path, memoryTypeMmio);
  put64(path, base);
  put64(path, base + controllerWindow - 1);
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE});
  put16(path, END_DEVICE_PATH_LENGTH);
  return path;
}

// Each byte becomes a space and two hex digits; the 4-byte buffer fits exactly that plus the
// terminator.
std::string hexBytes(const std::vector<uint8_t> &bytes) {
  std::string text;
  char byte[4];
  for (uint8_t value : bytes) {
    std::snprintf(byte, sizeof byte, " %02x", value);
    text += byte;
  }
  return text;
}

} // namespace

I2cMasterModel::I2cMasterModel(std::string name, uint64_t base, PathStart start)
    : Device(std::move(name)), base_(base), start_(start), path_(buildPath(base, start)) {
  // The static functions are the protocol's entry points; block_.self lets them find this object
  // again, which relies on api being the first member of ProtocolBlock.
  block_.api.SetBusFrequency = &SetBusFrequency;
  block_.api.Reset = &Reset;
  block_.api.StartRequest = &StartRequest;
  // In order: structure size, at most 256 bytes received, 256 transmitted and 512 in total per
  // request, limits that request enforces.
  capabilities_ = {sizeof(EFI_I2C_CONTROLLER_CAPABILITIES), 256, 256, 512};
  block_.api.I2cControllerCapabilities = &capabilities_;
  block_.self = this;
}

void I2cMasterModel::attach(Machine &machine) {
  machine_ = &machine;
}

void I2cMasterModel::reset() {
  frequency_ = defaultFrequency;
  requests_.clear();
}

void I2cMasterModel::install(Firmware &firmware) {
  // A null handle_ lets the first install create the handle, and the second call adds the master
  // protocol to that same handle, so path and protocol sit together.
  handle_ = nullptr;
  firmware.handles().install(&handle_, &devicePathGuid, path_.data());
  firmware.handles().install(&handle_, &i2cMasterGuid, &block_.api);
}

I2cMasterModel *I2cMasterModel::from(const EFI_I2C_MASTER_PROTOCOL *This) {
  return This == nullptr ? nullptr : reinterpret_cast<const ProtocolBlock *>(This)->self;
}

EFI_STATUS EFIAPI I2cMasterModel::SetBusFrequency(const EFI_I2C_MASTER_PROTOCOL *This, UINTN *BusClockHertz) {
  auto *self = from(This);
  if (self == nullptr || BusClockHertz == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Picks the fastest supported rate not above the request and reports it back: asking for 500000
  // sets 400000. Anything below 100000 matches nothing and leaves the frequency unchanged.
  for (uint64_t frequency : supportedFrequencies) {
    if (frequency <= *BusClockHertz) {
      self->frequency_ = frequency;
      *BusClockHertz = frequency;
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI I2cMasterModel::Reset(const EFI_I2C_MASTER_PROTOCOL *This) {
  return from(This) == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

EFI_STATUS EFIAPI I2cMasterModel::StartRequest(const EFI_I2C_MASTER_PROTOCOL *This, UINTN SlaveAddress,
                                               EFI_I2C_REQUEST_PACKET *RequestPacket, EFI_EVENT Event,
                                               EFI_STATUS *I2cStatus) {
  auto *self = from(This);
  if (self == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The request result goes to I2cStatus when one is given; with an event, the call itself returns
  // success and only I2cStatus shows a failure.
  EFI_STATUS status = self->request(SlaveAddress, RequestPacket);
  if (I2cStatus != nullptr) {
    *I2cStatus = status;
  }
  if (Event != nullptr) {
    // Done at once; the completion is reported through the event.
    Firmware::current().events().signal(Event);
    return EFI_SUCCESS;
  }
  return status;
}

I2cTarget *I2cMasterModel::target(uint8_t address) const {
  // Takes the first device in machine order that sits on this controller's bus (matched by base
  // address) and answers the address; none means no acknowledge.
  for (auto *candidate : machine_->findDevices<I2cTarget>()) {
    if (candidate->i2cBus() == base_ && candidate->answers(address)) {
      return candidate;
    }
  }
  return nullptr;
}

void I2cMasterModel::chargeBusTime(size_t bytes) {
  // Nine bit times per byte at the current frequency: 5 bytes at 100000 Hz take 45/100000 of a
  // second.
  machine_->clock().advance(bytes * bitsPerByte * nsPerSecond / frequency_);
}

void I2cMasterModel::trace(const I2cRequestRecord &record) {
  if (!machine_->trace().wants(TraceKind::Note)) {
    return;
  }
  char head[48];
  std::snprintf(head, sizeof head, "i2c %llx 0x%02x", static_cast<unsigned long long>(base_), record.address);
  std::string text = head;
  for (const auto &operation : record.operations) {
    text += operation.read ? " r" : " w";
    text += hexBytes(operation.data);
  }
  if (record.status != EFI_SUCCESS) {
    text += " -> no response";
  }
  machine_->trace().note(text);
}

EFI_STATUS I2cMasterModel::request(UINTN address, EFI_I2C_REQUEST_PACKET *packet) {
  if (packet == nullptr || packet->OperationCount == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if ((address & I2C_ADDRESSING_10_BIT) != 0) {
    return EFI_UNSUPPORTED;
  }
  if (address > sevenBitMask) {
    return EFI_NOT_FOUND;
  }
  I2cRequestRecord record;
  record.address = static_cast<uint8_t>(address);
  size_t sent = 0;
  size_t received = 0;
  for (UINTN index = 0; index < packet->OperationCount; ++index) {
    const EFI_I2C_OPERATION &operation = packet->Operation[index];
    // A zero-length operation may carry a null buffer; any other null buffer rejects the whole
    // packet.
    if (operation.Buffer == nullptr && operation.LengthInBytes != 0) {
      return EFI_INVALID_PARAMETER;
    }
    I2cOperation copy;
    copy.read = (operation.Flags & I2C_FLAG_READ) != 0;
    if (copy.read) {
      // Read buffers start as 0xFF, which is what the target receives and what the trace shows if
      // nothing overwrites them.
      copy.data.assign(operation.LengthInBytes, 0xFF);
      received += operation.LengthInBytes;
    } else {
      copy.data.assign(operation.Buffer, operation.Buffer + operation.LengthInBytes);
      sent += operation.LengthInBytes;
    }
    record.operations.push_back(std::move(copy));
  }
  if (sent > capabilities_.MaximumTransmitBytes || received > capabilities_.MaximumReceiveBytes ||
      sent + received > capabilities_.MaximumTotalBytes) {
    return EFI_BAD_BUFFER_SIZE;
  }

  // One extra byte per operation stands for the address byte sent at each start: writing 1 byte
  // then reading 2 charges 1 + 2 + 2 = 5 bytes. Time is charged whether or not a target answers.
  chargeBusTime(sent + received + packet->OperationCount);
  I2cTarget *device = target(record.address);
  bool acknowledged = device != nullptr && device->transfer(record.address, record.operations);
  record.status = acknowledged ? EFI_SUCCESS : EFI_NO_RESPONSE;
  // Read data reaches the caller's buffers only on acknowledge; otherwise they are left untouched.
  if (acknowledged) {
    for (UINTN index = 0; index < packet->OperationCount; ++index) {
      const auto &operation = record.operations[index];
      if (operation.read) {
        std::copy(operation.data.begin(), operation.data.end(), packet->Operation[index].Buffer);
      }
    }
  }
  trace(record);
  EFI_STATUS status = record.status;
  requests_.push_back(std::move(record));
  return status;
}

} // namespace vp
