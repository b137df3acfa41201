// Image loading: a PE image is laid out in physical memory (so code that
// walks its own headers works) and its code runs from the host module named
// in the image; each loaded image gets a private copy of that module.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>

#include <Protocol/LoadedImage.h>

#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/Text.h"
#include "VirtualPlatform/Services/StatusText.h"

namespace fs = std::filesystem;

namespace vp {

namespace {
const EFI_GUID loadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
const EFI_GUID loadedImageDevicePathGuid = EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID;

/// Thrown by Exit() and caught by the StartImage() that started the image.
struct ImageExit {
  EFI_HANDLE image;
  EFI_STATUS status;
};

// Node lengths are little-endian 16-bit: Length {0x14, 0x00} is 20 bytes.
size_t nodeLength(const EFI_DEVICE_PATH_PROTOCOL *node) {
  return node->Length[0] | (node->Length[1] << 8);
}

// Bytes of a device path including its end node, or 0 when it is malformed.
size_t devicePathSize(const EFI_DEVICE_PATH_PROTOCOL *path, size_t limit = 4096) {
  size_t total = 0;
  auto *bytes = reinterpret_cast<const uint8_t *>(path);
  while (total + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= limit) {
    auto *node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(bytes + total);
    size_t length = nodeLength(node);
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return 0;
    }
    total += length;
    if (node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return total;
    }
  }
  return 0;
}

// The file name carried by the media file-path nodes of a path, joined.
std::u16string filePathText(const EFI_DEVICE_PATH_PROTOCOL *path) {
  std::u16string text;
  auto *bytes = reinterpret_cast<const uint8_t *>(path);
  size_t offset = 0;
  size_t total = devicePathSize(path);
  while (offset + 4 <= total) {
    auto *node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(bytes + offset);
    if (node->Type == MEDIA_DEVICE_PATH && node->SubType == MEDIA_FILEPATH_DP) {
      // Characters after the 4-byte node header; an odd trailing byte is dropped.
      size_t units = (nodeLength(node) - 4) / 2;
      std::u16string part(units, u'\0');
      std::memcpy(part.data(), bytes + offset + 4, units * 2);
      // Truncates at the first NUL, removing the node's terminator and anything after it before
      // joining.
      part = part.c_str();
      if (!text.empty() && text.back() != u'\\' && !part.empty() && part.front() != u'\\') {
        text.push_back(u'\\');
      }
      text += part;
    }
    offset += nodeLength(node);
  }
  return text;
}

// Builds one file-path node holding the name plus its NUL terminator, followed by an end node. For
// "a.efi" (5 units) the node is 4 + 6 * 2 = 16 bytes and the whole path 20 bytes.
std::vector<uint8_t> fileNode(const std::u16string &path) {
  std::vector<uint8_t> out(4 + (path.size() + 1) * 2, 0);
  out[0] = MEDIA_DEVICE_PATH;
  out[1] = MEDIA_FILEPATH_DP;
  // Node length stored as little-endian low and high bytes.
  out[2] = static_cast<uint8_t>(out.size());
  out[3] = static_cast<uint8_t>(out.size() >> 8);
  std::memcpy(out.data() + 4, path.c_str(), path.size() * 2);
  const uint8_t end[] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  out.insert(out.end(), std::begin(end), std::end(end));
  return out;
}

// Keeps the text after the last backslash and before the last dot: "\\EFI\\Tool.efi" gives "Tool".
// It is only the fallback name when the image has no host-module section.
std::string moduleStem(const std::u16string &path) {
  auto name = toUtf8(path);
  auto slash = name.find_last_of('\\');
  if (slash != std::string::npos) {
    name = name.substr(slash + 1);
  }
  auto dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// A private copy per load keeps every image's globals apart, as separate images are on a board.
fs::path privateCopy(const fs::path &module) {
  // The directory is created once per process with mkdtemp and falls back to the temp directory
  // itself if that fails; pid and a counter make every copy's name distinct, so dlopen sees a new
  // file rather than returning a module already loaded.
  static std::atomic<unsigned> counter{0};
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "vp-modules-XXXXXX").string();
    char *made = mkdtemp(pattern.data());
    return fs::path(made ? made : fs::temp_directory_path().string());
  }();
  auto copy = dir / (module.stem().string() + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".so");
  fs::copy_file(module, copy, fs::copy_options::overwrite_existing);
  return copy;
}
} // namespace

// Linear search over all records; removed records keep their slot but have a null handle.
ImageRecord *Firmware::image(EFI_HANDLE handle) {
  for (auto &record : images_) {
    if (record->handle == handle) {
      return record.get();
    }
  }
  return nullptr;
}

// Checks the PE and its host module before any allocation, then places the image below 0xFFFFFFFF,
// builds its loaded-image protocol and installs it on a new handle. The record takes ownership of
// both device-path buffers and is kept in images_ until the firmware ends, even after removal.
EFI_STATUS Firmware::placeImage(std::span<const uint8_t> file, const std::string &moduleName, bool application,
                                EFI_HANDLE parent, EFI_HANDLE device, std::vector<uint8_t> filePath,
                                std::vector<uint8_t> fullPath, EFI_HANDLE *out) {
  std::string problem;
  auto info = pe::parse(file, &problem);
  if (!info || info->machine != pe::machineX64) {
    diagnose("LoadImage: not a loadable x64 PE32+ image (" + (info ? std::string("wrong machine") : problem) + ")");
    return EFI_UNSUPPORTED;
  }
  // A host-module name embedded in the image overrides the caller's name, so a file's own section
  // decides which host module runs.
  std::string name = info->hostModule.empty() ? moduleName : info->hostModule;
  if (modules_.find(name).empty()) {
    diagnose("LoadImage: no host module '" + name + "' for this image");
    return EFI_LOAD_ERROR;
  }
  auto record = std::make_unique<ImageRecord>();
  record->name = name;
  // The caller can force application treatment even if the PE subsystem says driver; this decides
  // memory types and whether the image is removed after StartImage.
  record->application = info->subsystem == pe::subsystemApplication || application;
  // Rounds up to whole pages: sizeOfImage 0x2100 with 4096-byte pages gives 3.
  record->imagePages = (info->sizeOfImage + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE;
  EFI_MEMORY_TYPE codeType = record->application ? EfiLoaderCode : EfiBootServicesCode;
  EFI_MEMORY_TYPE dataType = record->application ? EfiLoaderData : EfiBootServicesData;
  EFI_PHYSICAL_ADDRESS base = 0xFFFFFFFF;
  if (allocatePages(AllocateMaxAddress, codeType, record->imagePages, &base) != EFI_SUCCESS) {
    return EFI_OUT_OF_RESOURCES;
  }
  record->imageBase = base;
  // Copies headers and sections into the allocated pages so code walking its own PE headers sees a
  // real layout.
  pe::map(file, *info, machine_->memory().at(base, info->sizeOfImage));

  // The loaded image protocol is the firmware's allocation, not the image's.
  auto *loaded =
      static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(firmwareAlloc(sizeof(EFI_LOADED_IMAGE_PROTOCOL), EfiBootServicesData));
  // Moved into the record before pointers are taken: FilePath and the device-path protocol point
  // into these vectors' buffers, so they must not be reallocated later.
  record->filePath = std::move(filePath);
  record->fullPath = std::move(fullPath);
  loaded->Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  loaded->ParentHandle = parent;
  loaded->SystemTable = st_;
  loaded->DeviceHandle = device;
  loaded->FilePath =
      record->filePath.empty() ? nullptr : reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(record->filePath.data());
  loaded->ImageBase = reinterpret_cast<void *>(base);
  loaded->ImageSize = info->sizeOfImage;
  loaded->ImageCodeType = codeType;
  loaded->ImageDataType = dataType;
  record->loadedImage = loaded;

  // Starting from a null handle, the first install yields the image's handle and the device-path
  // install adds to that same handle.
  EFI_HANDLE handle = nullptr;
  handles_.install(&handle, &loadedImageGuid, loaded);
  if (!record->fullPath.empty()) {
    handles_.install(&handle, &loadedImageDevicePathGuid, record->fullPath.data());
  }
  record->handle = handle;
  *out = handle;
  machine_->trace().note("LoadImage " + name + " at " + std::to_string(base));
  images_.push_back(std::move(record));
  return EFI_SUCCESS;
}

// Synthesises a boot-service-driver PE that names the host module, so built-in modules go through
// the same placeImage path as files. With a volume, the full path is the volume's path without its
// 4-byte end node followed by the file node and its own end node.
EFI_STATUS Firmware::loadModule(const std::string &name, EFI_HANDLE *imageHandle, Volume *volume,
                                std::u16string filePath, const std::vector<pe::BuildSection> &extraSections) {
  if (imageHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto file = pe::build(name, pe::subsystemBootServiceDriver, extraSections);
  std::vector<uint8_t> fileDp;
  std::vector<uint8_t> fullDp;
  if (!filePath.empty()) {
    fileDp = fileNode(filePath);
    if (volume != nullptr) {
      fullDp.assign(reinterpret_cast<uint8_t *>(volume->devicePath()),
                    reinterpret_cast<uint8_t *>(volume->devicePath()) + volume->devicePathSize() - 4);
      fullDp.insert(fullDp.end(), fileDp.begin(), fileDp.end());
    }
  }
  return placeImage(file, name, false, nullptr, volume ? volume->handle : nullptr, std::move(fileDp), std::move(fullDp),
                    imageHandle);
}

// The parent must be a loaded image. A caller's buffer wins over the file system; without one, the
// path must resolve to one of the firmware's volumes and the file is read from it.
EFI_STATUS Firmware::loadImage(EFI_HANDLE parent, const EFI_DEVICE_PATH_PROTOCOL *path, const void *buffer, size_t size,
                               EFI_HANDLE *imageHandle) {
  if (imageHandle == nullptr || image(parent) == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (buffer == nullptr && path == nullptr) {
    return EFI_NOT_FOUND;
  }
  std::vector<uint8_t> data;
  std::vector<uint8_t> fileDp;
  std::vector<uint8_t> fullDp;
  EFI_HANDLE device = nullptr;
  std::u16string fileName;
  if (path != nullptr) {
    size_t bytes = devicePathSize(path);
    if (bytes == 0) {
      return EFI_INVALID_PARAMETER;
    }
    // The whole path is copied first because locateDevicePath advances `remaining` within this
    // copy rather than the caller's memory.
    fullDp.assign(reinterpret_cast<const uint8_t *>(path), reinterpret_cast<const uint8_t *>(path) + bytes);
    auto *remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(fullDp.data());
    const EFI_GUID fsGuid = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;
    // On a match, `device` is the file-system handle and `remaining` the part after it, which
    // becomes the image's FilePath; otherwise the full path stands as the FilePath and no device
    // is set.
    if (handles_.locateDevicePath(&fsGuid, &remaining, &device) == EFI_SUCCESS) {
      size_t rest = devicePathSize(remaining);
      fileDp.assign(reinterpret_cast<uint8_t *>(remaining), reinterpret_cast<uint8_t *>(remaining) + rest);
      fileName = filePathText(remaining);
    } else {
      fileDp = fullDp;
      fileName = filePathText(path);
    }
  }
  if (buffer != nullptr) {
    data.assign(static_cast<const uint8_t *>(buffer), static_cast<const uint8_t *>(buffer) + size);
  } else {
    auto it = std::find_if(volumes_.begin(), volumes_.end(), [&](auto &v) { return v->handle == device; });
    if (device == nullptr || it == volumes_.end() || !(*it)->readFile(fileName, data)) {
      return EFI_NOT_FOUND;
    }
  }
  return placeImage(data, moduleStem(fileName), false, parent, device, std::move(fileDp), std::move(fullDp),
                    imageHandle);
}

// Each start loads a fresh private copy with RTLD_NOW, so unresolved symbols fail here, and
// RTLD_LOCAL, so one image's symbols do not satisfy another's. The module's start symbol receives
// the bridge, the image handle and the system table, and its status is the image's entry status.
EFI_STATUS Firmware::startModule(ImageRecord &record) {
  auto module = modules_.find(record.name);
  auto copy = privateCopy(module);
  record.library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::error_code ignored;
  // Removed right after dlopen: a loaded library stays mapped after its file is unlinked, and the
  // copy is removed even when dlopen failed.
  fs::remove(copy, ignored);
  if (record.library == nullptr) {
    diagnose("StartImage: cannot load host module " + module.string() + ": " + dlerror());
    return EFI_LOAD_ERROR;
  }
  auto start = reinterpret_cast<VP_MODULE_START>(dlsym(record.library, VP_MODULE_START_SYMBOL));
  if (start == nullptr) {
    diagnose("StartImage: host module " + record.name + " has no " + VP_MODULE_START_SYMBOL);
    return EFI_LOAD_ERROR;
  }
  return start(&bridge_, record.handle, st_);
}

// An image starts at most once. running_ is a stack of running image names; Exit() throws
// ImageExit only for the top entry, so the innermost StartImage catches it and its status replaces
// the entry's return value.
EFI_STATUS Firmware::startImage(EFI_HANDLE imageHandle, EFI_STATUS *exitStatus) {
  auto *record = image(imageHandle);
  if (record == nullptr || record->started) {
    return EFI_INVALID_PARAMETER;
  }
  record->started = true;
  running_.push_back(record->name);
  machine_->trace().note("StartImage " + record->name);
  EFI_STATUS status = EFI_SUCCESS;
  try {
    status = startModule(*record);
  } catch (const ImageExit &exit) {
    status = exit.status;
  } catch (...) {
    running_.pop_back();
    throw;
  }
  running_.pop_back();
  machine_->trace().note("image " + record->name + " returned " + statusText(status));
  if (exitStatus != nullptr) {
    *exitStatus = status;
  }
  // Applications, and drivers whose entry failed, do not stay resident.
  if (record->application || EFI_ERROR(status)) {
    removeImage(*record);
  }
  return status;
}

// An image that never started is simply removed. A started one may only exit while it is the
// innermost running image; then this throws and does not return to the caller.
EFI_STATUS Firmware::exitImage(EFI_HANDLE imageHandle, EFI_STATUS status) {
  auto *record = image(imageHandle);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!record->started) {
    removeImage(*record);
    return EFI_SUCCESS;
  }
  if (running_.empty() || running_.back() != record->name) {
    return EFI_INVALID_PARAMETER;
  }
  throw ImageExit{imageHandle, status};
}

// Clearing the pointer makes a second call do nothing.
void Firmware::releaseImage(ImageRecord &record) {
  if (record.library != nullptr) {
    dlclose(record.library);
    record.library = nullptr;
  }
}

// A started driver must provide Unload and succeed in it before removal; a failing Unload leaves
// the image in place. Applications and images never started are removed directly.
EFI_STATUS Firmware::unloadImage(EFI_HANDLE imageHandle) {
  auto *record = image(imageHandle);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (record->started && !record->application) {
    if (record->loadedImage->Unload == nullptr) {
      return EFI_UNSUPPORTED;
    }
    EFI_STATUS status = record->loadedImage->Unload(imageHandle);
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  removeImage(*record);
  return EFI_SUCCESS;
}

// A null handle marks an image already removed, so repeated calls do nothing. Protocols are
// uninstalled with the same interface pointers that placeImage installed, and the pages are freed,
// while the host library stays loaded.
void Firmware::removeImage(ImageRecord &record) {
  if (record.handle == nullptr) {
    return;
  }
  handles_.uninstall(record.handle, &loadedImageGuid, record.loadedImage);
  if (!record.fullPath.empty()) {
    handles_.uninstall(record.handle, &loadedImageDevicePathGuid, record.fullPath.data());
  }
  machine_->memory().free(record.imageBase, record.imagePages);
  record.imageBase = 0;
  // The module's code stays mapped until the boot ends: events or protocols it left behind may still point into it.
  record.handle = nullptr;
}

} // namespace vp
