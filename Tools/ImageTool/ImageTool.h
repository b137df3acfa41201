// Builds firmware images for tests and demos from a description: a BVDT
// with its release date, version and model name, optional markers, and the
// secure wrapping with tagged blocks. Written from the image formats alone,
// independently of the engine's readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imagetool {

struct ReleaseDate {
  uint8_t year = 0; // BCD, 0 = no date
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct BvdtDescription {
  std::string version;
  std::string model;
  ReleaseDate date;
  bool versionMark = true; // the "$" before the version text
  bool modelMark = true;   // the "$" before the model name
};

struct TaggedBlock {
  std::string tag; // 16 characters
  std::vector<uint8_t> data;
};

struct ImageDescription {
  uint32_t size = 0x10000;      // bytes of the BIOS image
  uint8_t fill = 0xFF;          // background byte
  uint32_t bvdtOffset = 0x1000; // where the table goes
  std::optional<BvdtDescription> bvdt;
  std::optional<std::string> oemLabel; // "$OPLABEL=" text, placed after the table
  bool atpMarker = false;              // "pTA$" after the table
};

inline constexpr uint32_t bvdtSize = 0x50; // fixed fields, "$ENDOFBVDT" and padding

/// Where a built image keeps its BVDT when not told: at the start of its upper
/// half, inside the BIOS region as on a real image. The bottom of a ROM holds
/// the descriptor, EC and other regions that a flash keeps or never writes.
inline constexpr uint32_t biosRegionBvdtOffset(uint32_t size) {
  return size / 2 & ~uint32_t{0xF};
}
inline constexpr size_t blockHeaderSize = 24;

/// A BIOS image of the described size with its markers.
std::vector<uint8_t> buildBios(const ImageDescription &description);

/// The tagged block: 16-byte tag, block size (padded to 16), data size, data.
std::vector<uint8_t> buildBlock(const TaggedBlock &block);

/// A secure image: "$ISB" and its GUID, then the tagged blocks in order.
std::vector<uint8_t> buildSecure(const std::vector<TaggedBlock> &blocks);

/// An EC image followed by a BIOS image, as one file.
std::vector<uint8_t> buildMerged(const std::vector<uint8_t> &ec, const std::vector<uint8_t> &bios);

/// An RBU image: "$RBU", the header length, an optional "$BIS" block of
/// `bisLength` bytes (0: none), the BIOS, then its checksum and the image's.
std::vector<uint8_t> buildRbu(const std::vector<uint8_t> &bios, uint32_t headerLength = 16, uint16_t bisLength = 0);

/// A PFAT image: the BIOS, then a version-1 PFAT header cutting it into
/// chunks of `chunkSize` (a divisor of its size), one script per chunk and
/// the certificate block with one certificate per chunk. Script i
/// ("$PSC", its length 16, flash address, size) sends chunk i to
/// `regionBase` + i x chunkSize (default: the BIOS ends at 4 GiB);
/// certificate i holds the 32-bit byte sum of the chunk's data at 8.
inline constexpr uint32_t pfatScriptSize = 16;
inline constexpr uint32_t pfatCertificateMin = 12;
std::vector<uint8_t> buildPfat(const std::vector<uint8_t> &bios, uint32_t chunkSize, uint32_t scriptLength = 16,
                               uint32_t certificateLength = 32, std::optional<uint32_t> regionBase = std::nullopt);

/// A region image (native ME, ISH, PDT) of `size` bytes: a pattern that differs
/// from region to region by `seed`, so a byte out of place shows.
std::vector<uint8_t> buildRegionImage(uint32_t size, uint8_t seed);

/// An EC firmware image: bytes that differ from offset to offset, so a misplaced block shows.
std::vector<uint8_t> buildEcImage(uint32_t size);

/// A signed capsule: the image, then "$SGN", the length 32 and a digest of the
/// image under the key (four FNV-1a lanes over key, image, key). A secure
/// platform that holds the same key accepts it.
std::vector<uint8_t> signCapsule(const std::vector<uint8_t> &image, const std::vector<uint8_t> &key);

/// The RBU checksum: reflected CRC-32 from all ones, without the final inversion.
uint32_t rbuChecksum(const uint8_t *data, size_t size);

/// Tag names of the blocks.
inline const std::string biosTag = "$_WFLASH_BIOSIMG";
inline const std::string ecTag = "$_WFLASH_EC_IMG_";
inline const std::string meTag = "$_WFLASH_ME_IMG_";
inline const std::string ishTag = "$_WFLASH_ISH_IMG";
inline const std::string pdtTag = "$_WFLASH_PDT_IMG";

} // namespace imagetool
