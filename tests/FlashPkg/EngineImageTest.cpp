// The embedding tool: block encoding, host images of the engine and blocks
// appended to a built image's last section.
#include <cstring>
#include <fstream>

#include "EngineFixture.h"
#include "VirtualPlatform/Services/PeImage.h"

namespace flash::test {
namespace {

using vp::engine::Block;

// The third block is empty, to cover a block with no data.
std::vector<Block> sampleBlocks() {
  return {{"$_WFLASH_BIOSIMG", std::vector<uint8_t>(1000, 0xAB), 0},
          {"$_WFLASH_INI_IMG", bytesOf("[Log_file]\nFlag=1\n"), 0},
          {"$_PFAT_CER_IMG__", {}, 0}};
}

// A block is a 16-byte tag, the block size at offset 16 and the data size at offset 20, then the
// data, all padded to a multiple of 16. With a 24-byte header, data of 0 and 8 both give 32, 9
// gives 33, rounded to 48, and 0xB05A gives 0xB072, rounded to 0xB080.
TEST(Image, BlocksAreHeaderDataAndPaddingToSixteen) {
  struct Case {
    size_t data;
    uint32_t blockSize;
  };
  for (const auto &c : {Case{0, 32}, Case{8, 32}, Case{9, 48}, Case{0xB05A, 0xB080}}) {
    auto block = vp::engine::encodeBlock("$_WFLASH_INI_IMG", std::vector<uint8_t>(c.data, 1));
    uint32_t blockSize, dataSize;
    // The sizes are copied in host byte order.
    std::memcpy(&blockSize, block.data() + 16, 4);
    std::memcpy(&dataSize, block.data() + 20, 4);
    EXPECT_EQ(block.size(), c.blockSize) << c.data;
    EXPECT_EQ(blockSize, c.blockSize) << c.data;
    EXPECT_EQ(dataSize, c.data);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 16), "$_WFLASH_INI_IMG");
  }
  // A tag shorter than 16 characters is refused.
  EXPECT_THROW(vp::engine::encodeBlock("$_SHORT", {}), vp::engine::EngineImageError);
}

TEST(Image, HostImageCarriesTheBlocksInItsLastSection) {
  // listBlocks must give back every tag and data in order, including the empty third block.
  auto image = vp::engine::buildHostImage(sampleBlocks());
  auto info = vp::pe::parse(image);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->hostModule, "wFlashSec");
  EXPECT_EQ(info->sections.back().name, ".wfblk");
  auto blocks = vp::engine::listBlocks(image);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].tag, "$_WFLASH_BIOSIMG");
  EXPECT_EQ(blocks[0].data, std::vector<uint8_t>(1000, 0xAB));
  EXPECT_EQ(blocks[1].data, bytesOf("[Log_file]\nFlag=1\n"));
  EXPECT_TRUE(blocks[2].data.empty());
}

TEST(Image, EmbeddingAppendsAfterTheRelocationsAndFixesTheSizes) {
  // A built image whose last section holds relocation records.
  std::vector<uint8_t> relocations(0x2C, 0x11);
  auto efi = vp::pe::build("wFlashSec", vp::pe::subsystemBootServiceDriver, {{".reloc", relocations, 0x42000040}});
  auto out = vp::engine::embedIntoEfi(efi, sampleBlocks());
  auto info = vp::pe::parse(out);
  ASSERT_TRUE(info);
  const auto &last = info->sections.back();
  EXPECT_EQ(last.name, ".reloc");
  // The relocation records stay first; the blocks start at the next 16-byte boundary.
  EXPECT_TRUE(std::equal(relocations.begin(), relocations.end(), out.begin() + last.rawOffset));
  auto blocks = vp::engine::listBlocks(out);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].fileOffset, last.rawOffset + 0x30u);
  // The section's virtual size must cover the relocation records plus all encoded blocks, and the
  // image size must reach the section's end.
  EXPECT_GE(last.virtualSize, 0x30u + vp::engine::encodeBlocks(sampleBlocks()).size());
  EXPECT_GE(info->sizeOfImage, last.virtualAddress + last.virtualSize);
  // The file must end exactly where the grown last section's raw data ends.
  EXPECT_EQ(out.size(), uint64_t{last.rawOffset} + last.rawSize);
}

TEST(Image, EmbeddingRefusesFilesItCannotExtendSafely) {
  auto efi = vp::pe::build("wFlashSec", vp::pe::subsystemBootServiceDriver, {{".reloc", {1, 2}, 0x42000040}});
  auto trailing = efi;
  // A file with even one byte after its last section must be refused, as must a buffer of 64 zero
  // bytes.
  trailing.push_back(0); // data after the last section
  EXPECT_THROW(vp::engine::embedIntoEfi(trailing, sampleBlocks()), vp::engine::EngineImageError);
  EXPECT_THROW(vp::engine::embedIntoEfi(std::vector<uint8_t>(64, 0), sampleBlocks()), vp::engine::EngineImageError);
}

using FrontEnd = EngineTest;

TEST_F(FrontEnd, UefiFrontEndLoadsTheEngineFileFromItsOwnFolder) {
  boot();
  makeFolder("EFI/TOOLS");
  {
    // The engine image is written to the folder the front-end is loaded from, at logging level 4.
    auto image = vp::engine::buildHostImage(requiredBlocks(iniWithLog(4)));
    std::ofstream out(dir_ / "EFI/TOOLS/wFlashSec.efi", std::ios::binary);
    out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  outcome_ = firmware_->run([&] {
    EFI_HANDLE app = nullptr;
    ASSERT_EQ(firmware_->loadModule("FlashFrontEnd", &app, volume_, u"\\EFI\\TOOLS\\FLASH.EFI"), EFI_SUCCESS);
    // Without a command line the front-end shuts the machine down, so control should never come
    // back here.
    firmware_->startImage(app);
    ADD_FAILURE() << "started without a command line, the front-end shuts the machine down";
  });
  EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Reset) << outcome_.reason;
  EXPECT_EQ(outcome_.reset, vp::ResetType::Shutdown);
  auto transcript = firmware_->conOut().transcript();
  // The engine it loaded ran the shell flow, which finds no front-end file to read without a command line.
  EXPECT_NE(transcript.find("FLASH FRONT-END RESULT: FALSE directory=.\\EFI\\TOOLS\\"), std::string::npos)
      << transcript;
}

} // namespace
} // namespace flash::test
