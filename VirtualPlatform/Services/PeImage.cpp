/*
 * Reads, lays out and builds PE32+ images for the loader. parse checks the DOS, PE and optional
 * headers and every section against the file and the image size, and records a host-module name
 * from its special section; map then copies headers and sections into a zeroed buffer of
 * sizeOfImage bytes, relying on those checks for its bounds. build produces a minimal image with a
 * one-byte code section, the host-module section and any extra sections, laid out so parse accepts
 * it.
 */
#include "VirtualPlatform/Services/PeImage.h"

#include <algorithm>
#include <cstring>

namespace vp::pe {

namespace {
// Rounds up to a multiple: (0x1F1, 0x200) gives 0x200, while 0x400 stays 0x400.
uint32_t alignUp(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

bool fail(std::string *problem, const char *text) {
  if (problem != nullptr) {
    *problem = text;
  }
  return false;
}

// The check is written without offset + sizeof(T) so a huge offset cannot overflow: a 64-byte file
// at offset 60 for an 8-byte T fails because 4 < 8.
template <class T> bool readAt(std::span<const uint8_t> file, uint64_t offset, T &out) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) {
    return false;
  }
  std::memcpy(&out, file.data() + offset, sizeof(T));
  return true;
}
} // namespace

std::optional<ImageInfo> parse(std::span<const uint8_t> file, std::string *problem) {
  DosHeader dos{};
  FileHeader header{};
  OptionalHeader64 optional{};
  if (!readAt(file, 0, dos) || dos.magic != dosMagic) {
    fail(problem, "no DOS header");
    return std::nullopt;
  }
  if (!readAt(file, dos.peOffset, header) || header.signature != peSignature) {
    fail(problem, "no PE header");
    return std::nullopt;
  }
  uint64_t optionalOffset = uint64_t{dos.peOffset} + sizeof(FileHeader);
  // The declared optional-header size need only cover the fields before the data directories, but
  // the full OptionalHeader64 struct must still be readable from the file.
  if (header.sizeOfOptionalHeader < sizeof(OptionalHeader64) - sizeof(optional.dataDirectory) ||
      !readAt(file, optionalOffset, optional) || optional.magic != pe32PlusMagic) {
    fail(problem, "not a PE32+ image");
    return std::nullopt;
  }
  ImageInfo info;
  info.machine = header.machine;
  info.subsystem = optional.subsystem;
  info.sizeOfImage = optional.sizeOfImage;
  info.sizeOfHeaders = optional.sizeOfHeaders;
  info.entryPoint = optional.addressOfEntryPoint;
  // Guarantees map's header copy fits both the destination and the file.
  if (info.sizeOfHeaders > info.sizeOfImage || info.sizeOfHeaders > file.size()) {
    fail(problem, "headers larger than the image");
    return std::nullopt;
  }
  // The section table follows the declared optional-header size, not the struct's size.
  uint64_t sectionOffset = optionalOffset + header.sizeOfOptionalHeader;
  for (uint16_t i = 0; i < header.numberOfSections; ++i) {
    SectionHeader raw{};
    if (!readAt(file, sectionOffset + uint64_t{i} * sizeof(SectionHeader), raw)) {
      fail(problem, "section table outside the file");
      return std::nullopt;
    }
    Section section;
    section.name.assign(raw.name, strnlen(raw.name, sizeof raw.name));
    section.virtualAddress = raw.virtualAddress;
    section.virtualSize = raw.virtualSize;
    section.rawOffset = raw.pointerToRawData;
    section.rawSize = raw.sizeOfRawData;
    section.characteristics = raw.characteristics;
    uint64_t rawEnd = uint64_t{section.rawOffset} + section.rawSize;
    // The larger of virtual and raw size must fit within sizeOfImage, so map's copies stay inside
    // the destination.
    uint64_t mappedEnd = uint64_t{section.virtualAddress} + std::max(section.virtualSize, section.rawSize);
    if (rawEnd > file.size() || mappedEnd > info.sizeOfImage) {
      fail(problem, "section outside the file or the image");
      return std::nullopt;
    }
    if (section.name == hostModuleSection) {
      auto *text = reinterpret_cast<const char *>(file.data() + section.rawOffset);
      // The name ends at the first NUL or at the end of the section's raw data.
      info.hostModule.assign(text, strnlen(text, section.rawSize));
    }
    info.sections.push_back(std::move(section));
  }
  return info;
}

// The destination must hold sizeOfImage bytes. Zeroing first leaves every gap and the tail of each
// section zero. Each section copies the smaller of raw size and virtual size, or raw size when
// virtual size is 0: rawSize 0x200 with virtualSize 0x10 copies 0x10 bytes.
void map(std::span<const uint8_t> file, const ImageInfo &info, uint8_t *destination) {
  std::memset(destination, 0, info.sizeOfImage);
  std::memcpy(destination, file.data(), info.sizeOfHeaders);
  for (const auto &section : info.sections) {
    uint32_t bytes = std::min(section.rawSize, section.virtualSize ? section.virtualSize : section.rawSize);
    std::memcpy(destination + section.virtualAddress, file.data() + section.rawOffset, bytes);
  }
}

std::vector<uint8_t> build(const std::string &hostModule, uint16_t subsystem, const std::vector<BuildSection> &extra) {
  // A return instruction stands in for code: the host runs the module itself.
  std::vector<BuildSection> sections{
      {".text", {0xC3}, 0x60000020},
      {hostModuleSection, std::vector<uint8_t>(hostModule.begin(), hostModule.end()), 0x40000040}};
  // NUL-terminates the name so parse's strnlen stops within the section.
  sections.back().data.push_back(0);
  sections.insert(sections.end(), extra.begin(), extra.end());

  const uint32_t headersEnd = static_cast<uint32_t>(sizeof(DosHeader) + sizeof(FileHeader) + sizeof(OptionalHeader64) +
                                                    sections.size() * sizeof(SectionHeader));
  // Headers are padded to the file alignment; the first section's RVA is then aligned to the
  // section alignment, while its raw data starts right after the padded headers.
  const uint32_t sizeOfHeaders = alignUp(headersEnd, fileAlignment);
  std::vector<SectionHeader> headers;
  uint32_t rva = alignUp(sizeOfHeaders, sectionAlignment);
  uint32_t raw = sizeOfHeaders;
  for (const auto &section : sections) {
    SectionHeader h{};
    std::memcpy(h.name, section.name.data(), std::min<size_t>(section.name.size(), sizeof h.name));
    h.virtualSize = static_cast<uint32_t>(section.data.size());
    h.virtualAddress = rva;
    h.sizeOfRawData = alignUp(static_cast<uint32_t>(section.data.size()), fileAlignment);
    h.pointerToRawData = raw;
    h.characteristics = section.characteristics;
    headers.push_back(h);
    // An empty section still takes one alignment unit, so no two sections share an RVA.
    rva += alignUp(std::max<uint32_t>(h.virtualSize, 1), sectionAlignment);
    raw += h.sizeOfRawData;
  }

  // Sized to the end of the last section's raw data; padding stays zero.
  std::vector<uint8_t> file(raw, 0);
  DosHeader dos{};
  dos.magic = dosMagic;
  // The PE header follows the DOS header struct directly.
  dos.peOffset = sizeof(DosHeader);
  FileHeader header{};
  header.signature = peSignature;
  header.machine = machineX64;
  header.numberOfSections = static_cast<uint16_t>(sections.size());
  header.sizeOfOptionalHeader = sizeof(OptionalHeader64);
  header.characteristics = 0x0022; // executable, large-address aware
  OptionalHeader64 optional{};
  optional.magic = pe32PlusMagic;
  // Entry and code base both point at the first section, the one-byte .text.
  optional.addressOfEntryPoint = headers.front().virtualAddress;
  optional.baseOfCode = headers.front().virtualAddress;
  optional.sectionAlignment = sectionAlignment;
  optional.fileAlignment = fileAlignment;
  // The RVA after the last section is the image size that map and placeImage use.
  optional.sizeOfImage = rva;
  optional.sizeOfHeaders = sizeOfHeaders;
  optional.subsystem = subsystem;
  // All 16 directories are declared but left zero.
  optional.numberOfRvaAndSizes = 16;

  uint8_t *out = file.data();
  std::memcpy(out, &dos, sizeof dos);
  std::memcpy(out + sizeof dos, &header, sizeof header);
  std::memcpy(out + sizeof dos + sizeof header, &optional, sizeof optional);
  std::memcpy(out + sizeof dos + sizeof header + sizeof optional, headers.data(),
              headers.size() * sizeof(SectionHeader));
  for (size_t i = 0; i < sections.size(); ++i) {
    std::copy(sections[i].data.begin(), sections[i].data.end(), file.begin() + headers[i].pointerToRawData);
  }
  return file;
}

} // namespace vp::pe
