// One protected region type written from a buffer: the regions of the type
// take the buffer in table order, only their blocks are written, and the
// bytes of a shared block outside them keep the ROM's contents.
#include <cstring>

#include "FlashFixture.h"

namespace flash_write_test {
namespace {

using Bytes = std::vector<uint8_t>;
using RegionBuffer = FlashTest;

constexpr uint8_t kType = 0x10;

Bytes pattern(size_t size, uint8_t seed) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i)
    out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

TEST_F(RegionBuffer, TwoRegionsTakeTheBufferInTableOrder) {
  // 4 KiB at 0xFFFD0000 listed first, 8 KiB at 0xFFFC4000 second, and a region of another type.
  boot(region(kType, 0xFFFD0000, 0x1000) + region(kType, 0xFFFC4000, 0x2000) + region(0x02, 0xFFFE0000, 0x1000));
  auto before = flash();
  auto data = pattern(0x3000, 0x40);
  ASSERT_TRUE(probe_->UpdataSpecificProtectBlockByBuffer(kType, data.data(), static_cast<UINT32>(data.size())));
  auto after = flash();
  Bytes expected = before;
  std::memcpy(expected.data() + 0x10000, data.data(), 0x1000);
  std::memcpy(expected.data() + 0x4000, data.data() + 0x1000, 0x2000);
  EXPECT_EQ(after, expected);
  for (const auto &call : model().callsTo(0x15))
    EXPECT_TRUE(call.in[5] == 0xFFFD0000 || call.in[5] == 0xFFFC4000 || call.in[5] == 0xFFFC5000)
        << std::hex << call.in[5];
}

TEST_F(RegionBuffer, RegionsSharingABlockBothLandWhole) {
  // 0x900 bytes and then 0x200 bytes, both inside the block at 0xFFFD0000; the rest of the block keeps the ROM.
  boot(region(kType, 0xFFFD0000, 0x900) + region(kType, 0xFFFD0900, 0x200));
  auto before = flash();
  auto data = pattern(0xB00, 0x5A);
  ASSERT_TRUE(probe_->UpdataSpecificProtectBlockByBuffer(kType, data.data(), static_cast<UINT32>(data.size())));
  Bytes expected = before;
  std::memcpy(expected.data() + 0x10000, data.data(), data.size());
  EXPECT_EQ(flash(), expected);
  EXPECT_EQ(model().callsTo(0x15).size(), 1u) << "the shared block is written once";
}

TEST_F(RegionBuffer, ShortBufferFillsInOrderAndBytesAroundARegionKeepTheRom) {
  // A region that starts and ends inside its blocks; the buffer covers only its first 0x300 bytes.
  boot(region(kType, 0xFFFC2800, 0x1000));
  auto before = flash();
  std::memset(image(), 0xEE, romSize); // whatever the image buffer held must not reach the flash
  auto data = pattern(0x300, 0x11);
  ASSERT_TRUE(probe_->UpdataSpecificProtectBlockByBuffer(kType, data.data(), static_cast<UINT32>(data.size())));
  Bytes expected = before;
  std::memcpy(expected.data() + 0x2800, data.data(), data.size());
  EXPECT_EQ(flash(), expected);
}

TEST_F(RegionBuffer, RefusalsLeaveTheFlashUntouched) {
  struct Case {
    const char *label;
    std::string regions;
    size_t length;
    bool nullData;
    const char *shown;
  };
  const Case cases[] = {
      {"buffer longer than the regions", region(kType, 0xFFFD0000, 0x800) + region(kType, 0xFFFE0000, 0x800), 0x1001,
       false,
       "Error: The image is larger than the protected regions of type 0x10.\r\n       (image 0x1001 bytes, regions "
       "0x1000 bytes)\r\n"},
      {"no region of the type", region(0x02, 0xFFFD0000, 0x1000), 1, false,
       "Error: The platform has no protected region of type 0x10."},
      {"no data", region(kType, 0xFFFD0000, 0x1000), 0x100, true,
       "Error: The image holds no data for the protected regions."},
      {"length 0", region(kType, 0xFFFD0000, 0x1000), 0, false,
       "Error: The image holds no data for the protected regions."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    boot(c.regions);
    auto before = flash();
    auto data = pattern(c.length + 1, 3);
    EXPECT_FALSE(probe_->UpdataSpecificProtectBlockByBuffer(kType, c.nullData ? nullptr : data.data(),
                                                            static_cast<UINT32>(c.length)));
    EXPECT_EQ(flash(), before);
    EXPECT_TRUE(model().callsTo(0x15).empty());
    EXPECT_TRUE(consoleHas(c.shown)) << console();
  }
}

} // namespace
} // namespace flash_write_test
