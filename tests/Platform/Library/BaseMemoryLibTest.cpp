// BaseMemoryLib: copies in every overlap direction and alignment, fills and
// compares, checked against a host reference over a guarded buffer; then a
// table of every size from 0 to 130 at every alignment of source and
// destination against the C library.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <string>

#include <Base.h>
#include <Library/BaseMemoryLib.h>

namespace platform::test {
namespace {

using Buffer = std::array<UINT8, 96>;

// Bytes 1 to 96 are all distinct, so a byte copied from the wrong place shows.
Buffer pattern() {
  Buffer bytes;
  std::iota(bytes.begin(), bytes.end(), UINT8{1});
  return bytes;
}

// Offsets and length are in bytes within one pattern buffer.
struct CopyCase {
  const char *name;
  size_t source;
  size_t destination;
  size_t length;
};

// In the by-one overlap rows a copy that runs in the wrong direction overwrites source bytes
// before reading them, so the result departs from memmove at once.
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
    // CopyMem must return the destination pointer.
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
      // ZeroMem runs on the buffer SetMem already changed, so references and results both
      // accumulate.
      std::memset(expected.data() + start, 0, length);
      ZeroMem(actual.data() + start, length);
      EXPECT_EQ(actual, expected);
    }
  }
}

TEST(SetMemTest, WideFillsAreLittleEndianAndSkipPartialTail) {
  auto bytes = pattern();
  // Length counts bytes: 5 bytes hold two 16-bit values and the fifth byte keeps its 6; the odd
  // start exercises unaligned stores.
  SetMem16(bytes.data() + 1, 5, 0xBEEF);
  EXPECT_EQ((std::array<UINT8, 7>{1, 0xEF, 0xBE, 0xEF, 0xBE, 6, 7}),
            (std::array<UINT8, 7>{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6]}));
  bytes = pattern();
  // 10 bytes hold two 32-bit values; bytes 10 and 11 keep 11 and 12.
  SetMem32(bytes.data() + 2, 10, 0x11223344);
  EXPECT_EQ((std::array<UINT8, 12>{1, 2, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 11, 12}),
            (std::array<UINT8, 12>{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                                   bytes[8], bytes[9], bytes[10], bytes[11]}));
}

TEST(CompareMemTest, ReportsFirstDifferenceAsUnsignedBytes) {
  const UINT8 a[] = {1, 2, 0x80, 4};
  const UINT8 b[] = {1, 2, 0x01, 9};
  EXPECT_EQ(CompareMem(a, b, 2), 0);
  // 0x80 is above 0x01 only as unsigned bytes; the later 4 against 9 does not count.
  EXPECT_GT(CompareMem(a, b, 4), 0);
  EXPECT_LT(CompareMem(b, a, 4), 0);
  // Zero length compares equal.
  EXPECT_EQ(CompareMem(a, b, 0), 0);
}

TEST(ScanMemTest, FindsFirstMatchOrNull) {
  const UINT8 bytes[] = {5, 6, 7, 6, 0x34, 0x12};
  EXPECT_EQ(ScanMem8(bytes, sizeof bytes, 6), &bytes[1]);
  // A length of 1 scans only the 5.
  EXPECT_EQ(ScanMem8(bytes, 1, 6), nullptr);
  // Little-endian 0x1234 is the bytes 0x34, 0x12 at index 4.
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
  // One flipped bit makes the GUIDs differ and the copy nonzero.
  copy.Data4[7] ^= 1;
  EXPECT_FALSE(CompareGuid(&copy, &original));
  EXPECT_FALSE(IsZeroGuid(&copy));
}

// Every size up to past two 64-byte steps, at every placement in a 16-byte line.
constexpr size_t kMaxSize = 130;
// Every start offset within a 16-byte line.
constexpr size_t kAlignments = 16;
// Bytes kept on each side of the working range; comparing whole areas catches any write into them.
constexpr size_t kGuard = 32;

/// A 16-byte aligned area with room for any alignment, the longest size and a guard on both sides.
struct alignas(16) Area {
  // 32 + 16 + 260 + 32 = 340 bytes; twice kMaxSize leaves room for overlapping copies whose
  // destination lies past the source.
  std::array<UINT8, kGuard + kAlignments + 2 * kMaxSize + kGuard> bytes;

  // Each byte comes from its position plus the seed, so areas with one seed start equal and differ
  // at every byte from an area with another seed.
  explicit Area(UINT8 seed) {
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<UINT8>(seed + i * 7 + (i >> 3));
  }
  // Offset 0 is the first byte after the front guard.
  UINT8 *at(size_t offset) { return bytes.data() + kGuard + offset; }
  // Compares every byte, guards included.
  bool operator==(const Area &) const = default;
};

std::string where(size_t size, size_t source, size_t destination) {
  return "size " + std::to_string(size) + " source offset " + std::to_string(source) + " destination offset " +
         std::to_string(destination);
}

// 131 sizes × 16 × 16 offsets; ASSERT stops at the first mismatch so one fault does not flood the
// log.
TEST(MemoryTableTest, CopyMatchesMemcpyAtEverySizeAndAlignment) {
  const Area source(3);
  for (size_t size = 0; size <= kMaxSize; ++size) {
    for (size_t from = 0; from < kAlignments; ++from) {
      for (size_t to = 0; to < kAlignments; ++to) {
        // Fresh areas per run, so a fault in one run cannot carry into the next.
        Area actual(200), expected(200);
        std::memcpy(expected.at(to), source.bytes.data() + kGuard + from, size);
        ASSERT_EQ(CopyMem(actual.at(to), source.bytes.data() + kGuard + from, size), actual.at(to));
        ASSERT_TRUE(actual == expected) << where(size, from, to);
      }
    }
  }
}

TEST(MemoryTableTest, OverlappingCopyMatchesMemmoveInBothDirections) {
  // The destination lies up to 70 bytes below or above the source: inside one
  // 64-byte step and beyond it.
  constexpr size_t kBase = 72;
  // kBase 72 keeps from − 70 at 2 or more, so the destination never starts before the working
  // range.
  for (size_t size = 0; size <= kMaxSize; ++size) {
    for (size_t from = kBase; from < kBase + kAlignments; ++from) {
      for (size_t to = from - 70; to <= from + 70; ++to) {
        // Offsets plus size must stay within 276 = 2 × 130 + 16, where the back guard begins; e.g.
        // to 157 with size 130 reaches 287 and is skipped.
        if (to + size > 2 * kMaxSize + kAlignments || from + size > 2 * kMaxSize + kAlignments)
          continue;
        Area actual(9), expected(9);
        std::memmove(expected.at(to), expected.at(from), size);
        // Source and destination lie in the same area, as in the memmove on expected.
        CopyMem(actual.at(to), actual.at(from), size);
        ASSERT_TRUE(actual == expected) << where(size, from, to);
      }
    }
  }
}

TEST(MemoryTableTest, SetAndZeroMatchMemsetAtEverySizeAndAlignment) {
  for (size_t size = 0; size <= kMaxSize; ++size) {
    for (size_t to = 0; to < kAlignments; ++to) {
      // 0x00 and 0xFF are tried as well as a mixed value.
      for (UINT8 value : {UINT8{0xA5}, UINT8{0x00}, UINT8{0xFF}}) {
        Area actual(50), expected(50);
        std::memset(expected.at(to), value, size);
        ASSERT_EQ(SetMem(actual.at(to), size, value), actual.at(to));
        ASSERT_TRUE(actual == expected) << where(size, 0, to) << " value " << int{value};
      }
      // ZeroMem is checked on a fresh pair of areas.
      Area actual(60), expected(60);
      std::memset(expected.at(to), 0, size);
      ASSERT_EQ(ZeroMem(actual.at(to), size), actual.at(to));
      ASSERT_TRUE(actual == expected) << where(size, 0, to);
    }
  }
}

int sign(int value) {
  return (value > 0) - (value < 0);
}

TEST(MemoryTableTest, CompareMatchesMemcmpAtEverySizeAlignmentAndDifference) {
  for (size_t size = 0; size <= kMaxSize; ++size) {
    for (size_t from = 0; from < kAlignments; ++from) {
      for (size_t to = 0; to < kAlignments; ++to) {
        // Different seeds, so the memcpy below changes every compared byte.
        Area first(11), second(0);
        std::memcpy(second.at(to), first.at(from), size);
        ASSERT_EQ(CompareMem(second.at(to), first.at(from), size), 0) << where(size, from, to);
        // The first difference decides, as unsigned bytes, wherever it lies.
        for (size_t at : {size_t{0}, size / 2, size - 1}) {
          if (at >= size)
            continue;
          // 0x80 against 0x01 is positive only when bytes compare unsigned.
          second.at(to)[at] = 0x80;
          first.at(from)[at] = 0x01;
          if (at + 1 < size)
            second.at(to)[size - 1] ^= 0xFF; // a later difference changes nothing
          const INTN result = CompareMem(second.at(to), first.at(from), size);
          // The result is the byte difference itself, 0x80 − 0x01 = 0x7F.
          ASSERT_EQ(result, 0x80 - 0x01) << where(size, from, to) << " difference at " << at;
          ASSERT_EQ(sign(static_cast<int>(result)), sign(std::memcmp(second.at(to), first.at(from), size)));
          // Restores equality before the next position; first keeps its 0x01, and the copy carries
          // it over.
          std::memcpy(second.at(to), first.at(from), size);
        }
      }
    }
  }
}

TEST(MemoryTableTest, IsZeroBufferFindsAByteAnywhere) {
  for (size_t size = 0; size <= kMaxSize; ++size) {
    for (size_t to = 0; to < kAlignments; ++to) {
      Area area(77);
      std::memset(area.at(to), 0, size);
      ASSERT_TRUE(IsZeroBuffer(area.at(to), size)) << where(size, 0, to);
      // Each byte alone must make the buffer nonzero, then is cleared again.
      for (size_t at = 0; at < size; ++at) {
        area.at(to)[at] = 0x10;
        ASSERT_FALSE(IsZeroBuffer(area.at(to), size)) << where(size, 0, to) << " byte " << at;
        area.at(to)[at] = 0;
      }
    }
  }
}

} // namespace
} // namespace platform::test
