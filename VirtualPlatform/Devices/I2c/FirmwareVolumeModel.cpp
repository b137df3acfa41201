/*
 * Presents one firmware file's section data to drivers through the Firmware Volume2 protocol. The
 * constructor fills a table of static entry points and links it back to the model. install puts a
 * firmware-volume device path and the protocol on one new handle. Incoming calls recover the model
 * from This via from. Only GetVolumeAttributes and ReadSection do work; the other entries report
 * unsupported or write protected.
 */
#include "VirtualPlatform/Devices/I2c/FirmwareVolumeModel.h"

#include <algorithm>
#include <cstring>

#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/Guid.h"

namespace vp {

namespace {

const EFI_GUID firmwareVolume2Guid = EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID;
const EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;

// Builds a 24-byte path: a 20-byte PIWG firmware-volume media node (a 4-byte header plus the
// volume GUID), then a 4-byte end node. The node length is written as two little-endian bytes, and
// 20 fits in the low one.
std::vector<uint8_t> volumePath(const EFI_GUID &volume) {
  constexpr uint8_t nodeLength = sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH);
  std::vector<uint8_t> path{MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, nodeLength, 0};
  const auto *bytes = reinterpret_cast<const uint8_t *>(&volume);
  path.insert(path.end(), bytes, bytes + sizeof volume);
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH, 0});
  return path;
}

} // namespace

FirmwareVolumeModel::FirmwareVolumeModel(std::string name, FirmwareVolumeConfig config)
    : Device(std::move(name)), config_(std::move(config)), path_(volumePath(config_.volume)) {
  block_.api.GetVolumeAttributes = &GetVolumeAttributes;
  block_.api.SetVolumeAttributes = &SetVolumeAttributes;
  block_.api.ReadFile = &ReadFile;
  block_.api.ReadSection = &ReadSection;
  block_.api.WriteFile = &WriteFile;
  block_.api.GetNextFile = &GetNextFile;
  block_.api.KeySize = sizeof(UINTN);
  block_.api.ParentHandle = nullptr;
  block_.api.GetInfo = &GetInfo;
  block_.api.SetInfo = &SetInfo;
  // self lets the static entry points get back to this object from the protocol pointer they
  // receive.
  block_.self = this;
}

void FirmwareVolumeModel::install(Firmware &firmware) {
  // A null handle makes the first install create a fresh handle, and the second install adds its
  // protocol to that same handle. Resetting it here gives each install its own handle.
  handle_ = nullptr;
  sectionReads_ = 0;
  firmware.handles().install(&handle_, &devicePathGuid, path_.data());
  firmware.handles().install(&handle_, &firmwareVolume2Guid, &block_.api);
}

FirmwareVolumeModel *FirmwareVolumeModel::from(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This) {
  // Relies on api sitting at the start of ProtocolBlock, so that the protocol pointer is also the
  // block's address.
  return This == nullptr ? nullptr : reinterpret_cast<const ProtocolBlock *>(This)->self;
}

EFI_STATUS EFIAPI FirmwareVolumeModel::GetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                           EFI_FV_ATTRIBUTES *FvAttributes) {
  if (from(This) == nullptr || FvAttributes == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *FvAttributes = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FirmwareVolumeModel::SetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, EFI_FV_ATTRIBUTES *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FirmwareVolumeModel::ReadFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, VOID **,
                                                UINTN *, EFI_FV_FILETYPE *, EFI_FV_FILE_ATTRIBUTES *, UINT32 *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FirmwareVolumeModel::ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                                                   EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer,
                                                   UINTN *BufferSize, UINT32 *AuthenticationStatus) {
  auto *self = from(This);
  if (self == nullptr || NameGuid == nullptr || Buffer == nullptr || BufferSize == nullptr ||
      AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *AuthenticationStatus = 0;
  // AuthenticationStatus is already 0 here, even when the lookup then fails.
  return self->readSection(*NameGuid, SectionType, SectionInstance, Buffer, BufferSize);
}

EFI_STATUS FirmwareVolumeModel::readSection(const EFI_GUID &name, uint8_t type, UINTN instance, VOID **buffer,
                                            UINTN *size) {
  // Misses are counted too, so sectionReads_ tallies every call that passed the parameter checks.
  ++sectionReads_;
  if (!config_.file || !sameGuid(*config_.file, name) || instance != 0 ||
      (type != EFI_SECTION_ALL && type != config_.sectionType)) {
    return EFI_NOT_FOUND;
  }
  const auto &data = config_.data;
  // A null *buffer asks for allocation: the data is copied into boot-services pool memory that the
  // caller receives.
  if (*buffer == nullptr) {
    EFI_STATUS status = Firmware::current().allocatePool(EfiBootServicesData, data.size(), buffer);
    if (EFI_ERROR(status)) {
      return status;
    }
    std::memcpy(*buffer, data.data(), data.size());
    *size = data.size();
    return EFI_SUCCESS;
  }
  // A caller's buffer gets at most *size bytes, and *size is then set to the full length. With 10
  // bytes of data and *size 4, four bytes are copied, *size becomes 10 and the warning is
  // returned.
  size_t copied = std::min<size_t>(*size, data.size());
  std::memcpy(*buffer, data.data(), copied);
  bool truncated = copied < data.size();
  *size = data.size();
  return truncated ? EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

EFI_STATUS EFIAPI FirmwareVolumeModel::WriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, UINT32, EFI_FV_WRITE_POLICY,
                                                 EFI_FV_WRITE_FILE_DATA *) {
  // The volume is read-only to drivers.
  return EFI_WRITE_PROTECTED;
}

EFI_STATUS EFIAPI FirmwareVolumeModel::GetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, VOID *, EFI_FV_FILETYPE *,
                                                   EFI_GUID *, EFI_FV_FILE_ATTRIBUTES *, UINTN *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FirmwareVolumeModel::GetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, UINTN *,
                                               VOID *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FirmwareVolumeModel::SetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, UINTN,
                                               const VOID *) {
  return EFI_UNSUPPORTED;
}

} // namespace vp
