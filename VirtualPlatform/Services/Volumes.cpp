/*
 * Serves host folders to the firmware as UEFI simple file systems. Each Volume builds its device
 * path and an OpenVolume entry. Every handle it gives out is an OpenFile whose first member is the
 * EFI_FILE_PROTOCOL table, so the static callbacks cast the firmware's pointer back and check it
 * against a process-wide set before using it. Names from the firmware go through resolve, which
 * matches '\'-separated parts case-insensitively against real directory entries and refuses to
 * climb above the root. File reads and writes reopen the host file on each call at the stored
 * position, while directory handles step an index over a sorted listing.
 */
#include "VirtualPlatform/Services/Volumes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>

#include <Guid/FileInfo.h>

#include "VirtualPlatform/Services/Guid.h"
#include "VirtualPlatform/Services/Text.h"

namespace fs = std::filesystem;

namespace vp {

namespace {
// GetInfo and SetInfo compare the caller's type GUID against these with sameGuid to pick which
// info structure is meant.
const EFI_GUID fileInfoGuid = EFI_FILE_INFO_ID;
const EFI_GUID fileSystemInfoGuid = EFI_FILE_SYSTEM_INFO_ID;
// Vendor node that names the virtual platform's volumes in device paths.
const EFI_GUID volumeVendorGuid = {0x5e0c2b7a, 0x61d4, 0x4f0b, {0x9a, 0x33, 0x1c, 0x7e, 0x52, 0x80, 0x4b, 0x19}};
// Free space reported when no capacity is set. 1 << 30 is 1 GiB, GetInfo reports a volume of twice
// that, and the hard-drive node's partition size is this over the block size: 2097152 blocks.
constexpr uint64_t reportedFreeBytes = 1ull << 30;
// Used for PhysicalSize rounding in entryInfo and as BlockSize in the file system info.
constexpr uint32_t reportedBlockSize = 512;
// Open accepts only these exact combinations, so create without write, or write without read,
// gives EFI_INVALID_PARAMETER.
constexpr UINT64 validModes[] = {EFI_FILE_MODE_READ, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE,
                                 EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE};
// Name parts containing any of these, or any character below 0x20, make resolve fail.
constexpr std::u16string_view forbiddenNameChars = u"/:*?\"<>|";
// Every open file of every volume: a handle the firmware passes back must be one of these.
std::set<OpenFile *> &openFiles() {
  // A function-local static is built on first use, so it exists whatever the order in which static
  // objects are initialized.
  static std::set<OpenFile *> files;
  return files;
}

// Converts to UTC with whole seconds; Nanosecond and Daylight stay zero. The tm fields are
// offsets, so tm_mon 0 becomes Month 1.
EFI_TIME toEfiTime(fs::file_time_type stamp) {
  auto system = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(stamp));
  std::time_t seconds = system.time_since_epoch().count();
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  EFI_TIME time{};
  time.Year = static_cast<UINT16>(parts.tm_year + 1900);
  time.Month = static_cast<UINT8>(parts.tm_mon + 1);
  time.Day = static_cast<UINT8>(parts.tm_mday);
  time.Hour = static_cast<UINT8>(parts.tm_hour);
  time.Minute = static_cast<UINT8>(parts.tm_min);
  time.Second = static_cast<UINT8>(parts.tm_sec);
  time.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return time;
}

// Appends the raw bytes of a device path struct, so its sizeof must equal the length written in
// its header.
template <class T> void appendBytes(std::vector<uint8_t> &out, const T &value) {
  auto *bytes = reinterpret_cast<const uint8_t *>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}
/// The node of the bus the medium sits on: a controller, SATA port or USB port numbered after the volume.
void appendBusNode(std::vector<uint8_t> &out, const std::string &bus, uint32_t index) {
  // Only the low 8 bits of the index survive: index 300 gives port 44.
  auto port = static_cast<uint8_t>(index);
  std::vector<uint8_t> node;
  // An empty bus adds no node, leaving vendor, hard drive and end.
  if (bus == "emmc")
    node = {HARDWARE_DEVICE_PATH, 0x05, 8, 0, port, 0, 0, 0}; // controller number
  else if (bus == "sata")
    node = {MESSAGING_DEVICE_PATH, 0x12, 10, 0, port, 0, 0xFF, 0xFF, 0, 0}; // HBA port, no multiplier, LUN 0
  else if (bus == "usb")
    node = {MESSAGING_DEVICE_PATH, 0x05, 6, 0, port, 0}; // parent port, interface
  else if (!bus.empty())
    throw std::invalid_argument("volume bus must be emmc, sata or usb: " + bus);
  out.insert(out.end(), node.begin(), node.end());
}
} // namespace

Volume::Volume(VolumeConfig config, uint32_t index) : config_(std::move(config)) {
  // Canonical form lets root_ compare equal to paths that resolve builds from it, which the '..'
  // check, Delete and entryInfo rely on.
  root_ = fs::weakly_canonical(config_.hostDir);
  // OpenVolume gets only the protocol pointer; since api is FsWrapper's first member, the cast
  // back reaches self.
  fs_.self = this;
  fs_.api.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
  fs_.api.OpenVolume = &OpenVolume;

  // Vendor-defined hardware node, then a hard-drive node numbered after the volume.
  VENDOR_DEVICE_PATH vendor{};
  vendor.Header = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof vendor, 0}};
  vendor.Guid = volumeVendorGuid;
  HARDDRIVE_DEVICE_PATH drive{};
  drive.Header = {MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, {sizeof drive, 0}};
  // Partition numbers are one-based: volume index 0 gives partition 1 and signature byte 1.
  drive.PartitionNumber = index + 1;
  drive.PartitionStart = 2048;
  drive.PartitionSize = reportedFreeBytes / reportedBlockSize;
  drive.Signature[0] = static_cast<uint8_t>(index + 1);
  drive.MBRType = 2;       // GPT
  drive.SignatureType = 2; // GUID signature
  // The end node is a bare 4-byte header.
  EFI_DEVICE_PATH_PROTOCOL end{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
  appendBytes(path_, vendor);
  appendBusNode(path_, config_.bus, index);
  appendBytes(path_, drive);
  appendBytes(path_, end);
}

// Files leave the global set before files_ frees them, so from can no longer return a freed
// OpenFile.
Volume::~Volume() {
  for (auto &file : files_) {
    openFiles().erase(file.get());
  }
}

// Returns non-null only for a handle that is currently open. The callbacks turn an unknown or
// closed handle into EFI_INVALID_PARAMETER.
OpenFile *Volume::from(EFI_FILE_PROTOCOL *api) {
  auto *file = reinterpret_cast<OpenFile *>(api);
  return openFiles().count(file) ? file : nullptr;
}

// The handle is registered in the global set before ownership moves into files_; the returned
// pointer stays valid because moving the unique_ptr does not move the object. ReadEx, WriteEx and
// FlushEx all share AsyncIo.
OpenFile *Volume::newFile(const fs::path &hostPath, bool directory, bool writable) {
  auto file = std::make_unique<OpenFile>();
  file->api.Revision = EFI_FILE_PROTOCOL_REVISION;
  file->api.Open = &Open;
  file->api.Close = &Close;
  file->api.Delete = &Delete;
  file->api.Read = &Read;
  file->api.Write = &Write;
  file->api.GetPosition = &GetPosition;
  file->api.SetPosition = &SetPosition;
  file->api.GetInfo = &GetInfo;
  file->api.SetInfo = &SetInfo;
  file->api.Flush = &Flush;
  file->api.OpenEx = &OpenEx;
  file->api.ReadEx = &AsyncIo;
  file->api.WriteEx = &AsyncIo;
  file->api.FlushEx = &AsyncIo;
  file->volume = this;
  file->hostPath = hostPath;
  file->directory = directory;
  file->writable = writable;
  openFiles().insert(file.get());
  files_.push_back(std::move(file));
  return files_.back().get();
}

bool Volume::resolve(const fs::path &base, std::u16string_view name, fs::path &out, bool &exists) const {
  fs::path current = base;
  // A leading backslash restarts from the root; otherwise parts are taken from base.
  if (!name.empty() && name.front() == u'\\') {
    current = root_;
  }
  std::vector<std::u16string> parts;
  size_t start = 0;
  // The '<=' yields an empty last part after a trailing separator: "a\b" splits into {"a","b"},
  // "\" into {"",""}, and "" into {""}. Empty parts are skipped below.
  while (start <= name.size()) {
    size_t end = name.find(u'\\', start);
    if (end == std::u16string_view::npos) {
      end = name.size();
    }
    parts.emplace_back(name.substr(start, end - start));
    start = end + 1;
  }
  // Starts true. The first part with no host match turns it false, and any later real part then
  // fails, so only the last part may be missing.
  exists = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto &part = parts[i];
    if (part.empty() || part == u".") {
      continue;
    }
    if (part.find_first_of(forbiddenNameChars) != std::u16string::npos ||
        std::any_of(part.begin(), part.end(), [](char16_t c) { return c < 0x20; })) {
      return false;
    }
    if (part == u"..") {
      // '..' at the root fails instead of staying there; elsewhere it just drops the last
      // component without a host lookup.
      if (current == root_) {
        return false;
      }
      current = current.parent_path();
      continue;
    }
    if (!exists) {
      return false; // a missing folder in the middle of the path
    }
    fs::path match;
    std::error_code error;
    // The first entry the iterator yields that matches without regard to case wins. An iteration
    // error leaves no match.
    for (auto &entry : fs::directory_iterator(current, error)) {
      if (equalsNoCase(toUtf16(entry.path().filename().string()), part)) {
        match = entry.path();
        break;
      }
    }
    // A missing name keeps the caller's spelling, so Open can create it under that name.
    if (match.empty()) {
      match = current / toUtf8(part);
      exists = false;
    }
    current = match;
  }
  out = current;
  return true;
}

// Only an existing regular file is read. The result is true while the stream shows no failure or
// has reached end of file.
bool Volume::readFile(std::u16string_view path, std::vector<uint8_t> &data) const {
  fs::path host;
  bool exists = false;
  if (!resolve(root_, path, host, exists) || !exists || !fs::is_regular_file(host)) {
    return false;
  }
  std::ifstream in(host, std::ios::binary);
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

// Sorted so that Read's directoryIndex walks the same order on every call. The listing is rebuilt
// each time, so entries added or removed in between shift the index.
std::vector<fs::path> Volume::listDirectory(const fs::path &dir) const {
  std::vector<fs::path> entries;
  std::error_code error;
  for (auto &entry : fs::directory_iterator(dir, error)) {
    entries.push_back(entry.path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Walks the whole tree on every call; entries that raise errors add nothing.
uint64_t Volume::usedBytes() const {
  uint64_t used = 0;
  std::error_code error;
  for (auto &entry : fs::recursive_directory_iterator(root_, error)) {
    if (entry.is_regular_file(error)) {
      used += entry.file_size(error);
    }
  }
  return used;
}

// Only growth past the file's current end counts. For example, a 100-byte file at position 80
// writing 50 bytes grows by 30; with 990 bytes used and a capacity of 1000, 1020 exceeds the
// capacity and the write is refused. A file-size error counts as no growth.
bool Volume::wouldOverflow(const OpenFile &file, uint64_t size) const {
  if (config_.capacity == 0) {
    return false;
  }
  std::error_code error;
  uint64_t now = fs::file_size(file.hostPath, error);
  uint64_t end = file.position + size;
  uint64_t growth = error || end <= now ? 0 : end - now;
  return usedBytes() + growth > config_.capacity;
}

// Each call makes a new root handle, writable unless the volume is read-only. EFI_NO_MEDIA means
// the host folder is missing.
EFI_STATUS EFIAPI Volume::OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root) {
  if (This == nullptr || Root == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *self = reinterpret_cast<FsWrapper *>(This)->self;
  if (!fs::is_directory(self->root_)) {
    return EFI_NO_MEDIA;
  }
  *Root = &self->newFile(self->root_, true, !self->config_.readOnly)->api;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Volume::Open(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName,
                               UINT64 OpenMode, UINT64 Attributes) {
  auto *file = from(This);
  if (file == nullptr || NewHandle == nullptr || FileName == nullptr ||
      std::find(std::begin(validModes), std::end(validModes), OpenMode) == std::end(validModes) ||
      (Attributes & ~EFI_FILE_VALID_ATTR) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  auto &volume = *file->volume;
  bool wantsWrite = (OpenMode & EFI_FILE_MODE_WRITE) != 0;
  // A read-only volume refuses any write mode before the name is looked at.
  if (wantsWrite && volume.config_.readOnly) {
    return EFI_WRITE_PROTECTED;
  }
  // Relative names start from the handle itself when it is a directory, otherwise from its parent
  // folder.
  fs::path base = file->directory ? file->hostPath : file->hostPath.parent_path();
  fs::path target;
  bool exists = false;
  if (!volume.resolve(base, readCString16(FileName), target, exists)) {
    // A malformed name, a missing folder on the way, or a path leaving the volume.
    return EFI_NOT_FOUND;
  }
  if (!exists) {
    // Creating needs the CREATE bit and an existing parent folder. The DIRECTORY attribute picks a
    // folder or an empty file. An existing target is simply opened and its attributes are ignored.
    if (!(OpenMode & EFI_FILE_MODE_CREATE) || !fs::is_directory(target.parent_path())) {
      return EFI_NOT_FOUND;
    }
    std::error_code error;
    if (Attributes & EFI_FILE_DIRECTORY) {
      fs::create_directory(target, error);
    } else {
      // The temporary stream creates the file and closes it at the end of the statement.
      std::ofstream(target, std::ios::binary);
    }
    if (error || !fs::exists(target)) {
      return EFI_DEVICE_ERROR;
    }
  }
  // Directory-ness comes from the host, so an existing folder opened without the attribute still
  // gives a directory handle.
  bool directory = fs::is_directory(target);
  *NewHandle = &volume.newFile(target, directory, wantsWrite)->api;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Volume::Close(EFI_FILE_PROTOCOL *This) {
  auto *file = from(This);
  if (file == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Leaves the set first, then erase_if destroys the OpenFile; `file` must not be used afterwards.
  openFiles().erase(file);
  std::erase_if(file->volume->files_, [&](auto &f) { return f.get() == file; });
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Volume::Delete(EFI_FILE_PROTOCOL *This) {
  auto *file = from(This);
  if (file == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Computed before Close frees the OpenFile. The root and non-writable handles are still closed
  // but report EFI_WARN_DELETE_FAILURE.
  bool canDelete = file->writable && file->hostPath != file->volume->root_;
  fs::path path = file->hostPath;
  Close(This);
  std::error_code error;
  // Removing a non-empty folder fails and also ends up as the warning.
  if (!canDelete || !fs::remove(path, error) || error) {
    return EFI_WARN_DELETE_FAILURE;
  }
  return EFI_SUCCESS;
}

EFI_STATUS Volume::entryInfo(const fs::path &path, UINTN *size, void *buffer) const {
  // The root reports an empty name.
  std::u16string name = path == root_ ? u"" : toUtf16(path.filename().string());
  // Name plus its terminator: "a.efi" needs SIZE_OF_EFI_FILE_INFO + 12 bytes.
  UINTN needed = SIZE_OF_EFI_FILE_INFO + (name.size() + 1) * sizeof(char16_t);
  // The size is checked before the buffer, so a caller can pass a null buffer and size 0 to learn
  // the size.
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::error_code error;
  bool directory = fs::is_directory(path, error);
  EFI_FILE_INFO info{};
  info.Size = needed;
  info.FileSize = directory ? 0 : fs::file_size(path, error);
  // Rounds up to whole blocks: 1000 bytes gives 1024, and 0 gives 0.
  info.PhysicalSize = (info.FileSize + reportedBlockSize - 1) / reportedBlockSize * reportedBlockSize;
  auto stamp = toEfiTime(fs::last_write_time(path, error));
  // A single host time fills all three fields.
  info.CreateTime = info.LastAccessTime = info.ModificationTime = stamp;
  info.Attribute = (directory ? EFI_FILE_DIRECTORY : EFI_FILE_ARCHIVE) | (config_.readOnly ? EFI_FILE_READ_ONLY : 0);
  std::memcpy(buffer, &info, SIZE_OF_EFI_FILE_INFO);
  // The name and its terminator follow the fixed header, where FileName begins.
  std::memcpy(static_cast<uint8_t *>(buffer) + SIZE_OF_EFI_FILE_INFO, name.c_str(), (name.size() + 1) * 2);
  *size = needed;
  return EFI_SUCCESS;
}

EFI_STATUS Volume::fileInfo(const OpenFile &file, UINTN *size, void *buffer) const {
  return entryInfo(file.hostPath, size, buffer);
}

EFI_STATUS EFIAPI Volume::Read(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  auto *file = from(This);
  if (file == nullptr || BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  // Each call returns one entry; at the end it returns success with size 0. A too-small buffer
  // leaves the index unchanged, so a retry gets the same entry.
  if (file->directory) {
    auto entries = file->volume->listDirectory(file->hostPath);
    if (file->directoryIndex >= entries.size()) {
      *BufferSize = 0;
      return EFI_SUCCESS;
    }
    EFI_STATUS status = file->volume->entryInfo(entries[file->directoryIndex], BufferSize, Buffer);
    if (status == EFI_SUCCESS) {
      ++file->directoryIndex;
    }
    return status;
  }
  std::error_code error;
  uint64_t size = fs::file_size(file->hostPath, error);
  if (error) {
    return EFI_DEVICE_ERROR;
  }
  // A position past the end is an error; at exactly the end, count is 0 and the call succeeds.
  if (file->position > size) {
    return EFI_DEVICE_ERROR;
  }
  // For example, size 100, position 90 and a 64-byte buffer read 10 bytes.
  uint64_t count = std::min<uint64_t>(*BufferSize, size - file->position);
  std::ifstream in(file->hostPath, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(file->position));
  in.read(static_cast<char *>(Buffer), static_cast<std::streamsize>(count));
  if (static_cast<uint64_t>(in.gcount()) != count) {
    return EFI_DEVICE_ERROR;
  }
  file->position += count;
  *BufferSize = count;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Volume::Write(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  auto *file = from(This);
  if (file == nullptr || BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (file->directory) {
    return EFI_UNSUPPORTED;
  }
  if (!file->writable) {
    return EFI_ACCESS_DENIED;
  }
  // A full volume takes nothing of the write.
  if (file->volume->wouldOverflow(*file, *BufferSize)) {
    *BufferSize = 0;
    return EFI_VOLUME_FULL;
  }
  // in|out opens the existing file without truncating it.
  std::fstream out(file->hostPath, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(file->position));
  out.write(static_cast<const char *>(Buffer), static_cast<std::streamsize>(*BufferSize));
  if (!out) {
    *BufferSize = 0;
    return EFI_DEVICE_ERROR;
  }
  // On success BufferSize stays as given: the whole buffer counts as written.
  file->position += *BufferSize;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Volume::GetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  auto *file = from(This);
  if (file == nullptr || Position == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (file->directory) {
    return EFI_UNSUPPORTED;
  }
  *Position = file->position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Volume::SetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  auto *file = from(This);
  if (file == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Directories can only rewind their listing to the start.
  if (file->directory) {
    if (Position != 0) {
      return EFI_UNSUPPORTED;
    }
    file->directoryIndex = 0;
    return EFI_SUCCESS;
  }
  // MAX_UINT64 moves to the current end of the file. Other positions past the end are stored, and
  // a later Read fails.
  if (Position == MAX_UINT64) {
    std::error_code error;
    Position = fs::file_size(file->hostPath, error);
  }
  file->position = Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Volume::GetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *Type, UINTN *BufferSize, VOID *Buffer) {
  auto *file = from(This);
  if (file == nullptr || Type == nullptr || BufferSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (sameGuid(*Type, fileInfoGuid)) {
    return file->volume->fileInfo(*file, BufferSize, Buffer);
  }
  if (sameGuid(*Type, fileSystemInfoGuid)) {
    std::u16string label = toUtf16(file->volume->config_.name);
    // For example, the label "ESP" needs SIZE_OF_EFI_FILE_SYSTEM_INFO + 8 bytes.
    UINTN needed = SIZE_OF_EFI_FILE_SYSTEM_INFO + (label.size() + 1) * 2;
    if (*BufferSize < needed) {
      *BufferSize = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    if (Buffer == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    EFI_FILE_SYSTEM_INFO info{};
    info.Size = needed;
    info.ReadOnly = file->volume->config_.readOnly ? TRUE : FALSE;
    const uint64_t capacity = file->volume->config_.capacity;
    // With no capacity set, the volume reports 2 GiB with 1 GiB free, and the tree is not walked.
    const uint64_t used = capacity != 0 ? file->volume->usedBytes() : 0;
    info.VolumeSize = capacity != 0 ? capacity : reportedFreeBytes * 2;
    // Free space clamps at zero when the files already exceed the capacity.
    info.FreeSpace = capacity != 0 ? (used < capacity ? capacity - used : 0) : reportedFreeBytes;
    info.BlockSize = reportedBlockSize;
    std::memcpy(Buffer, &info, SIZE_OF_EFI_FILE_SYSTEM_INFO);
    std::memcpy(static_cast<uint8_t *>(Buffer) + SIZE_OF_EFI_FILE_SYSTEM_INFO, label.c_str(), (label.size() + 1) * 2);
    *BufferSize = needed;
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Volume::SetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *Type, UINTN BufferSize, VOID *Buffer) {
  auto *file = from(This);
  if (file == nullptr || Type == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!sameGuid(*Type, fileInfoGuid)) {
    return EFI_UNSUPPORTED;
  }
  // Needs at least the header and one CHAR16 terminator.
  if (BufferSize < SIZE_OF_EFI_FILE_INFO + 2) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (!file->writable) {
    return EFI_ACCESS_DENIED;
  }
  EFI_FILE_INFO info{};
  // Only FileSize is applied; names, times and attributes in the buffer are ignored. For a
  // directory the call succeeds with nothing changed.
  std::memcpy(&info, Buffer, SIZE_OF_EFI_FILE_INFO);
  if (!file->directory) {
    std::error_code error;
    fs::resize_file(file->hostPath, info.FileSize, error);
    if (error) {
      return EFI_DEVICE_ERROR;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Volume::Flush(EFI_FILE_PROTOCOL *This) {
  // Writes reach the host file on each Write call, so there is nothing to flush.
  return from(This) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI Volume::OpenEx(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **, CHAR16 *, UINT64, UINT64,
                                 EFI_FILE_IO_TOKEN *) {
  // Token-based opening is not offered.
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Volume::AsyncIo(EFI_FILE_PROTOCOL *, EFI_FILE_IO_TOKEN *) {
  // ReadEx, WriteEx and FlushEx all end here.
  return EFI_UNSUPPORTED;
}

} // namespace vp
