/*
 * Builds a package by copying the application and appending tagged blocks in a fixed order: the
 * ROM block, the rotated configuration, one block per resource file, then the extraction block and
 * one image block per further extraction image. Block headers are zero-filled by resize, so
 * unwritten fields and name terminators stay zero. A package over headReadLimit also gets its
 * total length written into the copied application bytes at lengthFieldOffset.
 */
#include "Tools/PackageTool/PackageTool.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vp::package {

namespace {

constexpr std::string_view romTag = "$ROM_PACK";
constexpr std::string_view iniTag = "$INI_PACK";
constexpr std::string_view resourceTag = "$EXT_RESRC";
constexpr std::string_view extractTag = "$EXT_PACK";
// The ROM, configuration and extraction tags are 9 characters and fill bytes 0 to 8 ahead of the
// fields at 9. The 10-character resource tag ends just before its check value at 10.
constexpr std::array<std::string_view, 4> allTags{romTag, iniTag, resourceTag, extractTag};
constexpr size_t iniHeaderSize = 17;
// The name starts at 16, and 16 plus fileNameSize 48 gives 64, so even the longest name keeps its
// zero terminator.
constexpr size_t resourceHeaderSize = 64;
constexpr size_t resourceNameOffset = 16;
constexpr uint16_t resourceCheck = 0x55AA;
// The tag, four zero bytes, then the image count at 13; the first extraction image's name follows.
constexpr size_t extractHeaderSize = 14;
constexpr size_t imageHeaderSize = 17;

void put32(std::vector<uint8_t> &out, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; i++)
    out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void putText(std::vector<uint8_t> &out, size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

uint32_t size32(size_t size, const char *what) {
  if (size > 0xFFFFFFFFu)
    throw PackageError(std::string(what) + " is larger than 4 GiB");
  return static_cast<uint32_t>(size);
}

/// Names land in a folder on the target: no separators, drives or "..".
void checkName(const std::string &name) {
  // The terminator needs its own byte, so with fileNameSize 48 a name has 1 to 47 characters.
  if (name.empty() || name.size() >= fileNameSize)
    throw PackageError("file name '" + name + "' must have 1 to " + std::to_string(fileNameSize - 1) + " characters");
  // Any "..", even inside a name such as "a..b", is refused.
  if (name.find_first_of("\\/:") != std::string::npos || name.find("..") != std::string::npos)
    throw PackageError("file name '" + name + "' must not hold a path");
  // The engine refuses control characters in a name it is to create.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20)
      throw PackageError("file name '" + name + "' must not hold control characters");
}

bool contains(std::span<const uint8_t> data, std::string_view text) {
  return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

/// Tag, data offset and size at 9 and 13, then a terminated name; the data follows.
void appendImage(std::vector<uint8_t> &out, std::string_view tag, const NamedFile &image) {
  size_t head = out.size();
  // The name and its zero terminator sit inside the header: the name "ME.bin" gives 17 + 6 + 1 =
  // 24.
  size_t dataOffset = imageHeaderSize + image.name.size() + 1;
  out.resize(head + dataOffset);
  putText(out, head, tag);
  put32(out, head + 9, size32(dataOffset, "image header"));
  put32(out, head + 13, size32(image.data.size(), image.name.c_str()));
  putText(out, head + imageHeaderSize, image.name);
  out.insert(out.end(), image.data.begin(), image.data.end());
}

} // namespace

std::vector<uint8_t> scrambleIni(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    // The rotation works on the unsigned byte: with 1 bit, 0x41 becomes 0x82 and 0x80 becomes
    // 0x01. Each character gives one byte, so the stated size equals the text length.
    out.push_back(static_cast<uint8_t>((byte << iniRotateBits) | (byte >> (8 - iniRotateBits))));
  }
  return out;
}

std::vector<uint8_t> buildPackage(const PackageContents &contents) {
  // The engine finds blocks by the first occurrence of their tag.
  for (std::string_view tag : allTags)
    if (contains(contents.application, tag))
      throw PackageError("the application already holds the text " + std::string(tag));
  if (contents.options.size() > optionsSize)
    throw PackageError("options take at most 16 characters");
  if (contents.permitted.size() > permittedSize)
    throw PackageError("permitted switches take at most 32 characters");
  if (contents.rom && !contents.extract.empty())
    throw PackageError("the first extraction image is the ROM image: give one or the other");
  if (contents.extract.size() > maxExtractImages)
    throw PackageError("at most 100 extraction images");
  for (const NamedFile &file : contents.resources)
    checkName(file.name);
  for (const NamedFile &file : contents.extract)
    checkName(file.name);

  std::vector<uint8_t> out = contents.application;
  // The ROM block takes contents.rom, or else the first extraction image's data; the earlier check
  // keeps both from being given.
  const std::vector<uint8_t> *rom =
      contents.rom ? &*contents.rom : (contents.extract.empty() ? nullptr : &contents.extract[0].data);
  if (rom != nullptr) {
    size_t head = out.size();
    out.resize(head + romDataOffset);
    putText(out, head, romTag);
    // Layout up to romDataOffset 322: the data offset, the size, options at 17 to 32, permitted
    // switches at 33 to 64 and the restrict flag at 65, then zeros up to the data.
    put32(out, head + 9, static_cast<uint32_t>(romDataOffset));
    put32(out, head + 13, size32(rom->size(), "ROM image"));
    putText(out, head + 17, contents.options);
    putText(out, head + 33, contents.permitted);
    out[head + 65] = contents.restrictSwitches ? 1 : 0;
    out.insert(out.end(), rom->begin(), rom->end());
  } else if (!contents.options.empty() || !contents.permitted.empty() || contents.restrictSwitches) {
    throw PackageError("options and permitted switches need a ROM image");
  }
  if (contents.ini) {
    size_t head = out.size();
    out.resize(head + iniHeaderSize);
    putText(out, head, iniTag);
    put32(out, head + 9, static_cast<uint32_t>(iniHeaderSize));
    put32(out, head + 13, size32(contents.ini->size(), "configuration"));
    std::vector<uint8_t> data = scrambleIni(*contents.ini);
    out.insert(out.end(), data.begin(), data.end());
  }
  for (const NamedFile &file : contents.resources) {
    size_t head = out.size();
    out.resize(head + resourceHeaderSize);
    putText(out, head, resourceTag);
    // 0x55AA is stored low byte first, AA then 55.
    out[head + 10] = static_cast<uint8_t>(resourceCheck & 0xFF);
    out[head + 11] = static_cast<uint8_t>(resourceCheck >> 8);
    put32(out, head + 12, size32(file.data.size(), file.name.c_str()));
    putText(out, head + resourceNameOffset, file.name);
    out.insert(out.end(), file.data.begin(), file.data.end());
  }
  if (!contents.extract.empty()) {
    size_t head = out.size();
    // The first extraction image's data is already in the ROM block; this block carries only the
    // count and that image's terminated name.
    out.resize(head + extractHeaderSize + contents.extract[0].name.size() + 1);
    putText(out, head, extractTag);
    out[head + 13] = static_cast<uint8_t>(contents.extract.size());
    putText(out, head + extractHeaderSize, contents.extract[0].name);
    for (size_t n = 1; n < contents.extract.size(); n++) {
      // Image n gets "$ROM_P", two decimal digits and "_": n = 7 gives "$ROM_P07_", 9 characters
      // like the other tags, and n stays at most 99.
      std::string tag = "$ROM_P" + std::string(1, static_cast<char>('0' + n / 10)) +
                        std::string(1, static_cast<char>('0' + n % 10)) + "_";
      appendImage(out, tag, contents.extract[n]);
    }
  }
  // A package over the engine's first read states its length for the second.
  if (out.size() > headReadLimit) {
    // The four length bytes must fall inside the application copy at the front of out.
    if (contents.application.size() < lengthFieldOffset + 4)
      throw PackageError("a package over 1 MiB needs an application of at least 268 bytes");
    // The length goes into the application's own bytes: only into a slot it leaves unused (zero).
    for (size_t at = lengthFieldOffset; at < lengthFieldOffset + 4; at++)
      if (contents.application[at] != 0)
        throw PackageError("a package over 1 MiB states its length at bytes 264 to 267, which the application uses");
    // out starts with the application's bytes, so the offset is the same in both; the stated
    // length counts the whole package.
    put32(out, lengthFieldOffset, size32(out.size(), "package"));
  }
  return out;
}

} // namespace vp::package
