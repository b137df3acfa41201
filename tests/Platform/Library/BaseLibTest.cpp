// Lists, checksums, bit scans, shifts and unaligned access of BaseLib.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include <Base.h>
#include <Library/BaseLib.h>

namespace platform::test {
namespace {

// Item embeds its list link, and BASE_CR gets from the link back to the enclosing item.
struct Item {
  int value;
  LIST_ENTRY link;
};

// A list head plus a small pool of items to link into it.
class ListTest : public ::testing::Test {
protected:
  // The head must be initialized before any insert; each item's value is its index so values() can
  // report order.
  void SetUp() override {
    InitializeListHead(&head);
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
      items[i].value = i;
  }

  // Values in forward order, checking every back link on the way.
  std::vector<int> values() const {
    std::vector<int> out;
    const LIST_ENTRY *previous = &head;
    for (LIST_ENTRY *node = GetFirstNode(&head); !IsNull(&head, node); node = GetNextNode(&head, node)) {
      EXPECT_EQ(node->BackLink, previous);
      out.push_back(BASE_CR(node, Item, link)->value);
      previous = node;
    }
    // After the walk the head's back link must be the last node, or the head itself when the list
    // is empty.
    EXPECT_EQ(head.BackLink, previous);
    return out;
  }

  LIST_ENTRY head;
  std::array<Item, 4> items;
};

// Two tail inserts and then a head insert give the order 0, 1, 2.
TEST_F(ListTest, InsertsAtBothEnds) {
  EXPECT_TRUE(IsListEmpty(&head));
  InsertTailList(&head, &items[1].link);
  InsertTailList(&head, &items[2].link);
  InsertHeadList(&head, &items[0].link);
  EXPECT_FALSE(IsListEmpty(&head));
  EXPECT_EQ(values(), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(IsNodeAtEnd(&head, &items[2].link));
  EXPECT_FALSE(IsNodeAtEnd(&head, &items[1].link));
  // The head itself is not a node at the end.
  EXPECT_FALSE(IsNodeAtEnd(&head, &head));
}

TEST_F(ListTest, RemovesFromAnyPosition) {
  for (auto &item : items)
    InsertTailList(&head, &item.link);
  // Removal returns the node that followed the removed one.
  EXPECT_EQ(RemoveEntryList(&items[1].link), &items[2].link);
  EXPECT_EQ(values(), (std::vector<int>{0, 2, 3}));
  // Removing the last node returns the head.
  EXPECT_EQ(RemoveEntryList(&items[3].link), &head);
  EXPECT_EQ(RemoveEntryList(&items[0].link), &items[2].link);
  EXPECT_EQ(values(), (std::vector<int>{2}));
  RemoveEntryList(&items[2].link);
  EXPECT_TRUE(IsListEmpty(&head));
}

TEST(ChecksumTest, Crc32MatchesReferenceValues) {
  char check[] = "123456789";
  // 0xCBF43926 is the well-known CRC-32 check value for "123456789"; zero length gives 0.
  EXPECT_EQ(CalculateCrc32(check, 9), 0xCBF43926u);
  EXPECT_EQ(CalculateCrc32(check, 0), 0u);
  char fox[] = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(CalculateCrc32(fox, std::strlen(fox)), 0x414FA339u);
}

TEST(ChecksumTest, CheckSumMakesBufferSumToZero) {
  std::array<UINT8, 5> bytes = {0x10, 0xF0, 0x33, 0x01, 0x00};
  // 0x10 + 0xF0 + 0x33 + 0x01 = 0x134, kept to 8 bits as 0x34.
  EXPECT_EQ(CalculateSum8(bytes.data(), 4), 0x34);
  // The checksum wraps the sum to zero: 0x100 − 0x34 = 0xCC.
  bytes[4] = CalculateCheckSum8(bytes.data(), 4);
  EXPECT_EQ(CalculateSum8(bytes.data(), bytes.size()), 0);
}

struct BitScanCase {
  UINT64 operand;
  INTN high;
  INTN low; // of the low 32 bits
};

// 0x18 has bits 4 and 3 set; MAX_BIT has only bit 63, so its low 32 bits are zero and the low scan
// gives -1, as for 0.
const BitScanCase bitScanCases[] = {
    {0, -1, -1}, {1, 0, 0}, {0x18, 4, 3}, {0x80000000u, 31, 31}, {MAX_BIT, 63, -1}, {MAX_UINT64, 63, 0},
};

TEST(BitTest, ScansFindHighestAndLowestSetBit) {
  for (const auto &c : bitScanCases) {
    SCOPED_TRACE(c.operand);
    EXPECT_EQ(HighBitSet64(c.operand), c.high);
    EXPECT_EQ(LowBitSet32(static_cast<UINT32>(c.operand)), c.low);
  }
}

// Shift counts of 64 or more give 0, unlike a plain C shift by that count.
TEST(BitTest, ShiftsPastWidthGiveZero) {
  EXPECT_EQ(LShiftU64(1, 63), MAX_BIT);
  EXPECT_EQ(LShiftU64(1, 64), 0u);
  EXPECT_EQ(RShiftU64(MAX_BIT, 63), 1u);
  EXPECT_EQ(RShiftU64(MAX_BIT, 200), 0u);
}

TEST(MathTest, DivisionReturnsQuotientAndRemainder) {
  UINT32 remainder32 = 0;
  // 0x123456789 / 0x10000 = 0x12345 with remainder 0x6789.
  EXPECT_EQ(DivU64x32Remainder(0x123456789ULL, 0x10000, &remainder32), 0x12345u);
  EXPECT_EQ(remainder32, 0x6789u);
  UINT64 remainder64 = 0;
  // Dividing MAX_UINT64 by 2^32 leaves 0xFFFFFFFF as both quotient and remainder.
  EXPECT_EQ(DivU64x64Remainder(MAX_UINT64, 0x100000000ULL, &remainder64), 0xFFFFFFFFu);
  EXPECT_EQ(remainder64, 0xFFFFFFFFu);
  // 1000 = 7 × 142 + 6.
  EXPECT_EQ(ModU64x32(1000, 7), 6u);
  EXPECT_EQ(MultU64x32(0x100000000ULL, 3), 0x300000000ULL);
}

TEST(UnalignedTest, ReadsAndWritesLittleEndianAtOddAddresses) {
  std::array<UINT8, 20> bytes{};
  auto *odd = bytes.data() + 1;
  // Writes return the value written; bytes land lowest first from index 1, leaving indexes 0 and 9
  // at zero.
  EXPECT_EQ(WriteUnaligned64(reinterpret_cast<UINT64 *>(odd), 0x0807060504030201ULL), 0x0807060504030201ULL);
  EXPECT_EQ((std::array<UINT8, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0}),
            (std::array<UINT8, 10>{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                                   bytes[8], bytes[9]}));
  // Reads bytes 3 to 6, holding 3, 4, 5, 6, as little-endian.
  EXPECT_EQ(ReadUnaligned32(reinterpret_cast<const UINT32 *>(odd + 2)), 0x06050403u);
  EXPECT_EQ(ReadUnaligned16(reinterpret_cast<const UINT16 *>(odd + 6)), 0x0807u);
  WriteUnaligned16(reinterpret_cast<UINT16 *>(bytes.data() + 11), 0xBEEF);
  WriteUnaligned32(reinterpret_cast<UINT32 *>(bytes.data() + 13), 0x00C0FFEE);
  EXPECT_EQ(bytes[11], 0xEF);
  EXPECT_EQ(bytes[12], 0xBE);
  // Spans bytes 7 to 14, holding 07 08 00 00 EF BE EE FF, read little-endian.
  EXPECT_EQ(ReadUnaligned64(reinterpret_cast<const UINT64 *>(bytes.data() + 7)), 0xFFEEBEEF00000807ULL);
  EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapBytes16(0x1122u), 0x2211u);
}

} // namespace
} // namespace platform::test
