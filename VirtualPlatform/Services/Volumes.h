// File volumes: the simple file system protocol over host folders, with
// FAT-like rules (case-insensitive names, '\' separators, no escape from the
// volume's root).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <Uefi.h>
#include <Protocol/DevicePath.h>
#include <Protocol/SimpleFileSystem.h>

namespace vp {

struct VolumeConfig {
  std::string name;
  std::filesystem::path hostDir;
  bool esp = false; // carries the EFI system partition type on its handle
  bool readOnly = false;
  // The medium behind the volume, as its device path tells: "" (a vendor node only), "emmc"
  // (a controller node), "sata" or "usb" (a messaging node of that bus).
  std::string bus = {};
  // Bytes the volume's files may hold in all (a full ESP); 0: no limit, 1 GiB reported free.
  uint64_t capacity = 0;
};

class Volume;

/// One open file or directory; the firmware sees only `api`.
struct OpenFile {
  EFI_FILE_PROTOCOL api{};
  Volume *volume = nullptr;
  std::filesystem::path hostPath;
  bool directory = false;
  bool writable = false;
  uint64_t position = 0;
  size_t directoryIndex = 0;
};

class Volume {
public:
  Volume(VolumeConfig config, uint32_t index);
  ~Volume();
  Volume(const Volume &) = delete;
  Volume &operator=(const Volume &) = delete;

  const VolumeConfig &config() const { return config_; }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *protocol() { return &fs_.api; }
  EFI_DEVICE_PATH_PROTOCOL *devicePath() { return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path_.data()); }
  size_t devicePathSize() const { return path_.size(); }
  EFI_HANDLE handle = nullptr;
  size_t openCount() const { return files_.size(); }

  /// Maps a firmware path (relative to `base`, or absolute with a leading '\') to a host path inside the volume.
  /// Returns false when the path is malformed or leaves the volume.
  bool resolve(const std::filesystem::path &base, std::u16string_view name, std::filesystem::path &out,
               bool &exists) const;
  /// Host-side read of a whole file by firmware path (for image loading).
  bool readFile(std::u16string_view path, std::vector<uint8_t> &data) const;

private:
  struct FsWrapper {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL api;
    Volume *self;
  };
  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root);
  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName,
                                UINT64 OpenMode, UINT64 Attributes);
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI Delete(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI Write(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position);
  static EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position);
  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *Type, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI SetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *Type, UINTN BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI Flush(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI OpenEx(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName,
                                  UINT64 OpenMode, UINT64 Attributes, EFI_FILE_IO_TOKEN *Token);
  static EFI_STATUS EFIAPI AsyncIo(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);

  static OpenFile *from(EFI_FILE_PROTOCOL *api);
  OpenFile *newFile(const std::filesystem::path &hostPath, bool directory, bool writable);
  EFI_STATUS fileInfo(const OpenFile &file, UINTN *size, void *buffer) const;
  EFI_STATUS entryInfo(const std::filesystem::path &path, UINTN *size, void *buffer) const;
  std::vector<std::filesystem::path> listDirectory(const std::filesystem::path &dir) const;
  /// Bytes the volume's files hold now.
  uint64_t usedBytes() const;
  /// A write that would take the files past the capacity.
  bool wouldOverflow(const OpenFile &file, uint64_t size) const;

  VolumeConfig config_;
  std::filesystem::path root_;
  FsWrapper fs_{};
  std::vector<uint8_t> path_;
  std::vector<std::unique_ptr<OpenFile>> files_;
};

} // namespace vp
