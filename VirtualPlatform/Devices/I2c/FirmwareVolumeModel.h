// A firmware volume as the platform firmware publishes it: a handle with a
// volume device path and the firmware volume 2 protocol. It holds at most
// one file, whose single section is read with ReadSection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <Protocol/FirmwareVolume2.h>
#include <Uefi.h>

#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Services/FirmwareDevice.h"

namespace vp {

// Settings read from an [fv] profile section: volume names the volume, file names the one file it
// may hold, and sectionType with data describe that file's single section.
struct FirmwareVolumeConfig {
  EFI_GUID volume{};
  // Empty when the section has no file key, in which case the volume holds no file.
  std::optional<EFI_GUID> file;
  // The profile's section key overrides this; otherwise the section is raw.
  uint8_t sectionType = EFI_SECTION_RAW;
  std::vector<uint8_t> data;
};

class FirmwareVolumeModel : public Device, public FirmwareDevice {
public:
  // Keeps the config in config_ for install and the callbacks.
  FirmwareVolumeModel(std::string name, FirmwareVolumeConfig config);
  // Needs nothing from the machine; all setup happens in install.
  void attach(Machine &) override {}
  void install(Firmware &firmware) override;

  EFI_HANDLE handle() const { return handle_; }
  unsigned sectionReads() const { return sectionReads_; }

private:
  // The protocol table handed to firmware, paired with a pointer back to its model. api is the
  // first member, so a pointer to it is also a pointer to the whole block.
  struct ProtocolBlock {
    EFI_FIRMWARE_VOLUME2_PROTOCOL api;
    FirmwareVolumeModel *self;
  };
  // Gets the model behind the protocol pointer that firmware passes to the static callbacks.
  static FirmwareVolumeModel *from(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This);
  // These are static and EFIAPI because firmware calls them through the plain C table in block_.
  static EFI_STATUS EFIAPI GetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                               EFI_FV_ATTRIBUTES *FvAttributes);
  static EFI_STATUS EFIAPI SetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                               EFI_FV_ATTRIBUTES *FvAttributes);
  static EFI_STATUS EFIAPI ReadFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid, VOID **Buffer,
                                    UINTN *BufferSize, EFI_FV_FILETYPE *FoundType,
                                    EFI_FV_FILE_ATTRIBUTES *FileAttributes, UINT32 *AuthenticationStatus);
  static EFI_STATUS EFIAPI ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                                       EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer,
                                       UINTN *BufferSize, UINT32 *AuthenticationStatus);
  static EFI_STATUS EFIAPI WriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, UINT32 NumberOfFiles,
                                     EFI_FV_WRITE_POLICY WritePolicy, EFI_FV_WRITE_FILE_DATA *FileData);
  static EFI_STATUS EFIAPI GetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *Key, EFI_FV_FILETYPE *FileType,
                                       EFI_GUID *NameGuid, EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size);
  static EFI_STATUS EFIAPI GetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *InformationType,
                                   UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI SetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *InformationType,
                                   UINTN BufferSize, const VOID *Buffer);

  // The member that carries out ReadSection for a given file name, section type and instance.
  EFI_STATUS readSection(const EFI_GUID &name, uint8_t type, UINTN instance, VOID **buffer, UINTN *size);

  FirmwareVolumeConfig config_;
  ProtocolBlock block_{};
  // Bytes of the volume's device path.
  std::vector<uint8_t> path_;
  // Null until install has run.
  EFI_HANDLE handle_ = nullptr;
  // Section read count, reported by sectionReads().
  unsigned sectionReads_ = 0;
};

} // namespace vp
