// PE32+ images: the layout firmware loaders read, a parser that refuses
// anything outside the file, a mapper that lays sections out at their RVAs,
// and a builder for the PE-shaped images the platform gives host modules.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vp::pe {

#pragma pack(push, 1)
struct DosHeader {
  uint16_t magic; // "MZ"
  uint8_t unused[58];
  uint32_t peOffset;
};
struct FileHeader {
  uint32_t signature; // "PE\0\0"
  uint16_t machine;
  uint16_t numberOfSections;
  uint32_t timeDateStamp;
  uint32_t pointerToSymbolTable;
  uint32_t numberOfSymbols;
  uint16_t sizeOfOptionalHeader;
  uint16_t characteristics;
};
struct DataDirectory {
  uint32_t virtualAddress;
  uint32_t size;
};
struct OptionalHeader64 {
  uint16_t magic; // 0x20B
  uint8_t majorLinkerVersion;
  uint8_t minorLinkerVersion;
  uint32_t sizeOfCode;
  uint32_t sizeOfInitializedData;
  uint32_t sizeOfUninitializedData;
  uint32_t addressOfEntryPoint;
  uint32_t baseOfCode;
  uint64_t imageBase;
  uint32_t sectionAlignment;
  uint32_t fileAlignment;
  uint16_t majorOsVersion;
  uint16_t minorOsVersion;
  uint16_t majorImageVersion;
  uint16_t minorImageVersion;
  uint16_t majorSubsystemVersion;
  uint16_t minorSubsystemVersion;
  uint32_t win32VersionValue;
  uint32_t sizeOfImage;
  uint32_t sizeOfHeaders;
  uint32_t checkSum;
  uint16_t subsystem;
  uint16_t dllCharacteristics;
  uint64_t sizeOfStackReserve;
  uint64_t sizeOfStackCommit;
  uint64_t sizeOfHeapReserve;
  uint64_t sizeOfHeapCommit;
  uint32_t loaderFlags;
  uint32_t numberOfRvaAndSizes;
  DataDirectory dataDirectory[16];
};
struct SectionHeader {
  char name[8];
  uint32_t virtualSize;
  uint32_t virtualAddress;
  uint32_t sizeOfRawData;
  uint32_t pointerToRawData;
  uint32_t pointerToRelocations;
  uint32_t pointerToLinenumbers;
  uint16_t numberOfRelocations;
  uint16_t numberOfLinenumbers;
  uint32_t characteristics;
};
#pragma pack(pop)
static_assert(sizeof(DosHeader) == 64);
static_assert(sizeof(FileHeader) == 24);
static_assert(sizeof(OptionalHeader64) == 240);
static_assert(sizeof(SectionHeader) == 40);

inline constexpr uint16_t dosMagic = 0x5A4D;
inline constexpr uint32_t peSignature = 0x00004550;
inline constexpr uint16_t machineX64 = 0x8664;
inline constexpr uint16_t pe32PlusMagic = 0x20B;
inline constexpr uint16_t subsystemApplication = 10;
inline constexpr uint16_t subsystemBootServiceDriver = 11;
inline constexpr uint32_t sectionAlignment = 0x1000;
inline constexpr uint32_t fileAlignment = 0x200;
/// Section naming the host module that carries the image's code on the virtual platform.
inline constexpr const char *hostModuleSection = ".vphost";

struct Section {
  std::string name;
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t rawOffset = 0;
  uint32_t rawSize = 0;
  uint32_t characteristics = 0;
};

struct ImageInfo {
  uint16_t machine = 0;
  uint16_t subsystem = 0;
  uint32_t sizeOfImage = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t entryPoint = 0;
  std::vector<Section> sections;
  std::string hostModule; // empty when the image carries no host-module section
};

/// Parses a PE32+ file; returns nothing when any header or section lies outside the file.
std::optional<ImageInfo> parse(std::span<const uint8_t> file, std::string *problem = nullptr);
/// Lays the file out at `destination` (sizeOfImage bytes): headers, then each section at its RVA.
void map(std::span<const uint8_t> file, const ImageInfo &info, uint8_t *destination);

struct BuildSection {
  std::string name;
  std::vector<uint8_t> data;
  uint32_t characteristics = 0x40000040; // initialised, readable data
};
/// Builds a file image: headers, a small code section, the host-module section, then `extra` in order.
std::vector<uint8_t> build(const std::string &hostModule, uint16_t subsystem,
                           const std::vector<BuildSection> &extra = {});

} // namespace vp::pe
