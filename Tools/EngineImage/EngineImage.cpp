#include "Tools/EngineImage/EngineImage.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "VirtualPlatform/Services/PeImage.h"

namespace vp::engine {

namespace {

constexpr std::array<KnownTag, 9> tags = {{
    {"$_WFLASH_BIOSIMG", "bios", true},
    {"$_WFLASH_INI_IMG", "ini", true},
    {"$_WFLASH_EC_IMG_", "ec", false},
    {"$_WFLASH_ME_IMG_", "me", false},
    {"$_WFLASH_ISH_IMG", "ish", false},
    {"$_WFLASH_PDT_IMG", "pdt", false},
    {"$_WFLASH_OEM_ID_", "oemid", false},
    {"$_PFAT_HDR_IMG__", "pfathdr", false},
    {"$_PFAT_CER_IMG__", "pfatcer", false},
}};

constexpr size_t scanStep = 8;

uint32_t read32(std::span<const uint8_t> bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

void write32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

uint64_t alignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

struct Headers {
  size_t optionalOffset = 0;
  size_t lastSectionOffset = 0;
  pe::OptionalHeader64 optional{};
  pe::SectionHeader last{};
};

Headers readHeaders(std::span<const uint8_t> file) {
  std::string problem;
  if (!pe::parse(file, &problem)) {
    throw EngineImageError("not a usable PE32+ image: " + problem);
  }
  Headers h;
  pe::DosHeader dos;
  std::memcpy(&dos, file.data(), sizeof dos);
  pe::FileHeader header;
  std::memcpy(&header, file.data() + dos.peOffset, sizeof header);
  h.optionalOffset = dos.peOffset + sizeof header;
  std::memcpy(&h.optional, file.data() + h.optionalOffset, sizeof h.optional);
  h.lastSectionOffset =
      h.optionalOffset + header.sizeOfOptionalHeader + size_t{header.numberOfSections - 1u} * sizeof(pe::SectionHeader);
  std::memcpy(&h.last, file.data() + h.lastSectionOffset, sizeof h.last);
  return h;
}

} // namespace

std::span<const KnownTag> knownTags() {
  return tags;
}

std::optional<KnownTag> findTag(std::string_view nameOrTag) {
  for (const auto &known : tags) {
    if (known.name == nameOrTag || known.tag == nameOrTag) {
      return known;
    }
  }
  return std::nullopt;
}

std::vector<uint8_t> encodeBlock(std::string_view tag, std::span<const uint8_t> data) {
  if (tag.size() != tagSize) {
    throw EngineImageError("a block tag has 16 characters: '" + std::string(tag) + "'");
  }
  uint64_t blockSize = alignUp(blockHeaderSize + data.size(), blockAlignment);
  if (blockSize > UINT32_MAX) {
    throw EngineImageError("block too large for its 32-bit size field");
  }
  std::vector<uint8_t> block(blockSize, 0);
  std::memcpy(block.data(), tag.data(), tagSize);
  write32(block, 16, static_cast<uint32_t>(blockSize));
  write32(block, 20, static_cast<uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), block.begin() + blockHeaderSize);
  return block;
}

std::vector<uint8_t> encodeBlocks(std::span<const Block> blocks) {
  std::vector<uint8_t> out;
  for (const auto &block : blocks) {
    auto bytes = encodeBlock(block.tag, block.data);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

std::vector<Block> engineLayout(std::span<const Block> blocks) {
  auto rank = [](const Block &block) {
    auto known = std::find_if(tags.begin(), tags.end(), [&](const KnownTag &t) { return t.tag == block.tag; });
    return static_cast<size_t>(known - tags.begin());
  };
  std::vector<Block> ordered(blocks.begin(), blocks.end());
  std::stable_sort(ordered.begin(), ordered.end(), [&](const Block &a, const Block &b) { return rank(a) < rank(b); });
  return ordered;
}

std::vector<Block> listBlocks(std::span<const uint8_t> peFile) {
  Headers h = readHeaders(peFile);
  uint64_t start = h.last.pointerToRawData;
  uint64_t end = std::min<uint64_t>(peFile.size(), uint64_t{h.last.pointerToRawData} + h.last.sizeOfRawData);
  std::vector<Block> blocks;
  for (uint64_t at = start; at + blockHeaderSize <= end;) {
    uint32_t blockSize = read32(peFile, at + 16);
    uint32_t dataSize = read32(peFile, at + 20);
    bool header = peFile[at] == '$' && blockSize >= blockHeaderSize && blockSize <= end - at &&
                  dataSize <= blockSize - blockHeaderSize;
    if (!header) {
      at += scanStep;
      continue;
    }
    Block block;
    block.tag.assign(reinterpret_cast<const char *>(peFile.data() + at), tagSize);
    block.data.assign(peFile.begin() + at + blockHeaderSize, peFile.begin() + at + blockHeaderSize + dataSize);
    block.fileOffset = at;
    blocks.push_back(std::move(block));
    at += blockSize;
  }
  return blocks;
}

HostSections hostBlockSection(std::span<const Block> blocks) {
  return {blockSection, encodeBlocks(engineLayout(blocks))};
}

std::vector<uint8_t> buildHostImage(std::span<const Block> blocks) {
  auto section = hostBlockSection(blocks);
  return pe::build(engineModule, pe::subsystemBootServiceDriver, {{section.name, section.data}});
}

std::vector<uint8_t> embedIntoEfi(std::span<const uint8_t> efiFile, std::span<const Block> blocks) {
  Headers h = readHeaders(efiFile);
  uint64_t sectionEnd = uint64_t{h.last.pointerToRawData} + h.last.sizeOfRawData;
  if (sectionEnd != efiFile.size()) {
    throw EngineImageError("the image has data after its last section");
  }
  if (h.optional.fileAlignment == 0 || h.optional.sectionAlignment == 0) {
    throw EngineImageError("the image has no alignment");
  }
  auto payload = encodeBlocks(engineLayout(blocks));
  uint64_t used = alignUp(h.last.virtualSize, blockAlignment);
  uint64_t virtualSize = used + payload.size();
  uint64_t rawSize = alignUp(virtualSize, h.optional.fileAlignment);
  uint64_t imageSize = alignUp(uint64_t{h.last.virtualAddress} + virtualSize, h.optional.sectionAlignment);
  if (imageSize > UINT32_MAX || h.last.pointerToRawData + rawSize > UINT32_MAX) {
    throw EngineImageError("the blocks make the image larger than 4 GiB");
  }

  std::vector<uint8_t> out(efiFile.begin(), efiFile.begin() + h.last.pointerToRawData);
  out.resize(h.last.pointerToRawData + rawSize, 0);
  size_t keep = std::min<size_t>(used, h.last.sizeOfRawData);
  std::copy_n(efiFile.begin() + h.last.pointerToRawData, keep, out.begin() + h.last.pointerToRawData);
  std::copy(payload.begin(), payload.end(), out.begin() + h.last.pointerToRawData + used);

  uint32_t grown = static_cast<uint32_t>(rawSize - h.last.sizeOfRawData);
  h.last.virtualSize = static_cast<uint32_t>(virtualSize);
  h.last.sizeOfRawData = static_cast<uint32_t>(rawSize);
  std::memcpy(out.data() + h.lastSectionOffset, &h.last, sizeof h.last);
  h.optional.sizeOfImage = static_cast<uint32_t>(imageSize);
  h.optional.sizeOfInitializedData += grown;
  h.optional.checkSum = 0;
  std::memcpy(out.data() + h.optionalOffset, &h.optional, sizeof h.optional);
  return out;
}

} // namespace vp::engine
