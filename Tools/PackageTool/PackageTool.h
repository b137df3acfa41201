// Front-end packages: a front-end application with tagged blocks appended
// that carry a firmware image, a configuration text, named resource files and
// images for extraction. The builder is written from the package contract on
// its own; it shares no code with the engine's reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::package {

/// Bits each configuration byte is rotated left by.
inline constexpr unsigned iniRotateBits = 1;
/// Where the ROM data starts after its tag.
inline constexpr size_t romDataOffset = 322;
inline constexpr size_t optionsSize = 16;
inline constexpr size_t permittedSize = 32;
/// Stored file names, terminator included.
inline constexpr size_t fileNameSize = 48;
inline constexpr size_t maxExtractImages = 100;
/// File offset that states the package length when it is over the head read.
inline constexpr size_t lengthFieldOffset = 264;
inline constexpr size_t headReadLimit = 0x100000;

struct NamedFile {
  std::string name;
  std::vector<uint8_t> data;
};

struct PackageContents {
  std::vector<uint8_t> application{};
  std::optional<std::vector<uint8_t>> rom{}; ///< the image the write command uses
  std::string options{};                     ///< appended to the command line (up to 16 characters)
  std::string permitted{};                   ///< permitted switches separated by spaces (up to 32)
  bool restrictSwitches = false;
  std::optional<std::string> ini{}; ///< configuration text
  std::vector<NamedFile> resources{};
  /// Images for extraction; the first one is also the ROM image.
  std::vector<NamedFile> extract{};
};

class PackageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The configuration text as the package carries it.
std::vector<uint8_t> scrambleIni(std::string_view text);

/// The package file. Throws PackageError on a contents the format cannot carry.
std::vector<uint8_t> buildPackage(const PackageContents &contents);

} // namespace vp::package
