// BaseMemoryLib: copies in every overlap direction and alignment, fills and
// compares, checked against a host reference over a guarded buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>

#include <Base.h>
#include <Library/BaseMemoryLib.h>

namespace platform::test {
namespace {

using Buffer = std::array<UINT8, 96>;

Buffer pattern() {
  Buffer bytes;
  std::iota(bytes.begin(), bytes.end(), UINT8{1});
  return bytes;
}

struct CopyCase {
  const char *name;
  size_t source;
  size_t destination;
  size_t length;
};

const CopyCase copyCases[] = {
    {"disjoint aligned", 0, 48, 40},
    {"disjoint misaligned", 3, 50, 29},
    {"overlap, destination above, aligned", 8, 16, 64},
    {"overlap, destination above by one", 10, 11, 50},
    {"overlap, destination below, aligned", 24, 16, 64},
    {"overlap, destination below by one", 11, 10, 50},
    {"overlap, misaligned ends", 5, 14, 47},
    {"same buffer", 7, 7, 20},
    {"zero length", 0, 10, 0},
};

TEST(CopyMemTest, MatchesMemmoveForEveryOverlap) {
  for (const auto &c : copyCases) {
    SCOPED_TRACE(c.name);
    auto actual = pattern();
    auto expected = pattern();
    std::memmove(expected.data() + c.destination, expected.data() + c.source, c.length);
    EXPECT_EQ(CopyMem(actual.data() + c.destination, actual.data() + c.source, c.length),
              actual.data() + c.destination);
    EXPECT_EQ(actual, expected);
  }
}

TEST(SetMemTest, FillsOnlyTheRange) {
  for (size_t start : {0u, 1u, 7u}) {
    for (size_t length : {0u, 1u, 9u, 33u}) {
      SCOPED_TRACE(testing::Message() << "start " << start << " length " << length);
      auto actual = pattern();
      auto expected = pattern();
      std::memset(expected.data() + start, 0xA5, length);
      SetMem(actual.data() + start, length, 0xA5);
      EXPECT_EQ(actual, expected);
      std::memset(expected.data() + start, 0, length);
      ZeroMem(actual.data() + start, length);
      EXPECT_EQ(actual, expected);
    }
  }
}

TEST(SetMemTest, WideFillsAreLittleEndianAndSkipPartialTail) {
  auto bytes = pattern();
  SetMem16(bytes.data() + 1, 5, 0xBEEF);
  EXPECT_EQ((std::array<UINT8, 7>{1, 0xEF, 0xBE, 0xEF, 0xBE, 6, 7}),
            (std::array<UINT8, 7>{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6]}));
  bytes = pattern();
  SetMem32(bytes.data() + 2, 10, 0x11223344);
  EXPECT_EQ((std::array<UINT8, 12>{1, 2, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 11, 12}),
            (std::array<UINT8, 12>{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                                   bytes[8], bytes[9], bytes[10], bytes[11]}));
}

TEST(CompareMemTest, ReportsFirstDifferenceAsUnsignedBytes) {
  const UINT8 a[] = {1, 2, 0x80, 4};
  const UINT8 b[] = {1, 2, 0x01, 9};
  EXPECT_EQ(CompareMem(a, b, 2), 0);
  EXPECT_GT(CompareMem(a, b, 4), 0);
  EXPECT_LT(CompareMem(b, a, 4), 0);
  EXPECT_EQ(CompareMem(a, b, 0), 0);
}

TEST(ScanMemTest, FindsFirstMatchOrNull) {
  const UINT8 bytes[] = {5, 6, 7, 6, 0x34, 0x12};
  EXPECT_EQ(ScanMem8(bytes, sizeof bytes, 6), &bytes[1]);
  EXPECT_EQ(ScanMem8(bytes, 1, 6), nullptr);
  EXPECT_EQ(ScanMem16(bytes, sizeof bytes, 0x1234), &bytes[4]);
  // 0x0706 straddles two elements, so it is not an element match.
  EXPECT_EQ(ScanMem16(bytes, sizeof bytes, 0x0706), nullptr);
  EXPECT_TRUE(IsZeroBuffer(bytes, 0));
  EXPECT_FALSE(IsZeroBuffer(bytes, 1));
}

TEST(GuidTest, CopyAndCompare) {
  const GUID original = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
  GUID copy{};
  EXPECT_TRUE(IsZeroGuid(&copy));
  EXPECT_EQ(CopyGuid(&copy, &original), &copy);
  EXPECT_TRUE(CompareGuid(&copy, &original));
  copy.Data4[7] ^= 1;
  EXPECT_FALSE(CompareGuid(&copy, &original));
  EXPECT_FALSE(IsZeroGuid(&copy));
}

} // namespace
} // namespace platform::test
