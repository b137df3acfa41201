#include "ImageTool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace imagetool {
namespace {

void put(std::vector<uint8_t> &out, size_t at, const std::string &text) {
  if (at + text.size() > out.size())
    throw std::length_error("image too small for its markers");
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

void put32(std::vector<uint8_t> &out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<uint8_t>(value >> shift));
}

// A "$"-marked text field of a fixed width, NUL-terminated inside it.
std::string field(const std::string &text, bool mark, size_t width) {
  std::string out = (mark ? "$" : "#") + text;
  out.resize(width - 1, '\0');
  out.push_back('\0');
  return out;
}

// The secure marker: "$ISB" then {DDA13833-C342-4EAE-B5C9-C2D7D613DBB8} as stored in memory.
constexpr std::array<uint8_t, 20> secureMarker{'$',  'I',  'S',  'B',  0x33, 0x38, 0xA1, 0xDD, 0x42, 0xC3,
                                               0xAE, 0x4E, 0xB5, 0xC9, 0xC2, 0xD7, 0xD6, 0x13, 0xDB, 0xB8};

void set32(std::vector<uint8_t> &out, size_t at, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out[at + static_cast<size_t>(shift / 8)] = static_cast<uint8_t>(value >> shift);
}

} // namespace

std::vector<uint8_t> buildBios(const ImageDescription &d) {
  std::vector<uint8_t> out(d.size, d.fill);
  size_t at = d.bvdtOffset + bvdtSize;
  if (d.bvdt) {
    const BvdtDescription &b = *d.bvdt;
    std::string table = "$BVDT$";
    table += std::string{
        static_cast<char>(b.date.year), static_cast<char>(b.date.month),  static_cast<char>(b.date.day),   '$',
        static_cast<char>(b.date.hour), static_cast<char>(b.date.minute), static_cast<char>(b.date.second)};
    table += field(b.version, b.versionMark, 25);
    table += field(b.model, b.modelMark, 26);
    table += "$ENDOFBVDT";
    put(out, d.bvdtOffset, table);
  }
  if (d.oemLabel) {
    put(out, at, "$OPLABEL=" + *d.oemLabel + std::string(1, '\0'));
    at += 10 + d.oemLabel->size();
  }
  if (d.atpMarker)
    put(out, at, "pTA$");
  return out;
}

std::vector<uint8_t> buildBlock(const TaggedBlock &block) {
  if (block.tag.size() != 16)
    throw std::invalid_argument("a block tag has 16 characters");
  std::vector<uint8_t> out(block.tag.begin(), block.tag.end());
  uint32_t total = static_cast<uint32_t>((blockHeaderSize + block.data.size() + 15) / 16 * 16);
  put32(out, total);
  put32(out, static_cast<uint32_t>(block.data.size()));
  out.insert(out.end(), block.data.begin(), block.data.end());
  out.resize(total, 0);
  return out;
}

std::vector<uint8_t> buildSecure(const std::vector<TaggedBlock> &blocks) {
  std::vector<uint8_t> out(secureMarker.begin(), secureMarker.end());
  out.resize(32, 0);
  for (const TaggedBlock &block : blocks) {
    std::vector<uint8_t> bytes = buildBlock(block);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

std::vector<uint8_t> buildMerged(const std::vector<uint8_t> &ec, const std::vector<uint8_t> &bios) {
  std::vector<uint8_t> out(ec);
  out.insert(out.end(), bios.begin(), bios.end());
  return out;
}

std::vector<uint8_t> buildEcImage(uint32_t size) {
  std::vector<uint8_t> out(size);
  for (uint32_t at = 0; at < size; ++at)
    out[at] = static_cast<uint8_t>((at * 13 + (at >> 12) * 5) ^ 0xEC);
  return out;
}

std::vector<uint8_t> signCapsule(const std::vector<uint8_t> &image, const std::vector<uint8_t> &key) {
  constexpr uint64_t offsetBasis = 0xCBF29CE484222325ull;
  constexpr uint64_t fnvPrime = 0x100000001B3ull;
  constexpr uint64_t laneSeed = 0x9E3779B97F4A7C15ull;
  constexpr size_t laneCount = 4;
  uint64_t lane[laneCount];
  for (size_t i = 0; i < laneCount; ++i)
    lane[i] = offsetBasis ^ (laneSeed * (i + 1));
  for (const auto *part : {&key, &image, &key})
    for (uint8_t byte : *part)
      for (size_t i = 0; i < laneCount; ++i)
        lane[i] = (lane[i] ^ static_cast<uint8_t>(byte + i)) * fnvPrime;
  std::vector<uint8_t> out(image);
  const char mark[4] = {'$', 'S', 'G', 'N'};
  out.insert(out.end(), mark, mark + 4);
  const uint8_t length[4] = {32, 0, 0, 0};
  out.insert(out.end(), length, length + 4);
  for (size_t i = 0; i < laneCount * 8; ++i)
    out.push_back(static_cast<uint8_t>(lane[i / 8] >> (8 * (i % 8))));
  return out;
}

uint32_t rbuChecksum(const uint8_t *data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

std::vector<uint8_t> buildRbu(const std::vector<uint8_t> &bios, uint32_t headerLength, uint16_t bisLength) {
  if (headerLength < 8 || (bisLength != 0 && bisLength < 6))
    throw std::invalid_argument("an RBU header holds at least its signature and length, a $BIS block its head");
  std::vector<uint8_t> out(headerLength, 0);
  put(out, 0, "$RBU");
  set32(out, 4, headerLength);
  if (bisLength != 0) {
    out.resize(headerLength + bisLength, 0);
    put(out, headerLength, "$BIS");
    out[headerLength + 4] = static_cast<uint8_t>(bisLength);
    out[headerLength + 5] = static_cast<uint8_t>(bisLength >> 8);
  }
  out.insert(out.end(), bios.begin(), bios.end());
  // The BIOS checksum covers the $BIS block too: everything from the header's end.
  put32(out, rbuChecksum(out.data() + headerLength, out.size() - headerLength));
  put32(out, rbuChecksum(out.data(), out.size()));
  return out;
}

std::vector<uint8_t> buildRegionImage(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  for (uint32_t at = 0; at < size; ++at)
    out[at] = static_cast<uint8_t>(seed ^ (at * 13) ^ (at >> 8));
  return out;
}

std::vector<uint8_t> buildPfat(const std::vector<uint8_t> &bios, uint32_t chunkSize, uint32_t scriptLength,
                               uint32_t certificateLength, std::optional<uint32_t> regionBase) {
  if (chunkSize == 0 || bios.size() % chunkSize != 0 || scriptLength < pfatScriptSize ||
      certificateLength < pfatCertificateMin)
    throw std::invalid_argument("PFAT chunks must divide the BIOS; a script holds at least 16 bytes, a certificate 12");
  uint32_t count = static_cast<uint32_t>(bios.size() / chunkSize);
  uint32_t base = regionBase.value_or(static_cast<uint32_t>((uint64_t{1} << 32) - bios.size()));
  std::vector<uint8_t> out(bios);
  size_t header = out.size();
  out.resize(header + 32 + size_t{count} * scriptLength, 0);
  put(out, header, "$PFATHDR");
  set32(out, header + 8, 1);
  set32(out, header + 12, count);
  set32(out, header + 16, scriptLength);
  set32(out, header + 20, chunkSize);
  size_t certificates = out.size();
  out.resize(certificates + 16 + size_t{count} * certificateLength, 0);
  put(out, certificates, "$PFATCER");
  // Script i sends chunk i to its flash address; certificate i carries the byte sum of its data.
  for (uint32_t chunk = 0; chunk < count; ++chunk) {
    size_t script = header + 32 + size_t{chunk} * scriptLength;
    put(out, script, "$PSC");
    set32(out, script + 4, pfatScriptSize);
    set32(out, script + 8, base + chunk * chunkSize);
    set32(out, script + 12, chunkSize);
    uint32_t sum = 0;
    for (size_t at = size_t{chunk} * chunkSize; at < size_t{chunk + 1} * chunkSize; ++at)
      sum += bios[at];
    set32(out, certificates + 16 + size_t{chunk} * certificateLength + 8, sum);
  }
  // The first certificate begins with the length and the image checksum.
  set32(out, certificates + 16, certificateLength);
  uint32_t sum = 0;
  for (uint8_t byte : out)
    sum += byte;
  set32(out, certificates + 20, sum);
  return out;
}

} // namespace imagetool
