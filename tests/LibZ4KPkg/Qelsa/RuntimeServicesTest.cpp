// The runtime library's memory, physical memory, string, port and
// arithmetic services, called in a driver on the virtual platform.
#include "QelsaFixture.h"

#include <cstring>

namespace qelsa_test {
namespace {

using RuntimeServices = QelsaTest;

TEST_F(RuntimeServices, AtoiParsesDecimalAndReportsOverflow) {
  boot();
  struct Case {
    const char *text;
    INT32 value;
  };
  // Each case's result is the low 32 bits of the parsed number. "1844674407370955161" is
  // 0x1999999999999999, so it gives 0x99999999, and "4294967298" is 2^32 + 2, so it gives 2.
  // Leading whitespace is skipped, and a non-digit first character gives 0.
  const Case cases[] = {{"  42abc", 42},
                        {"", 0},
                        {"\t7", 7},
                        {"x12", 0},
                        {"18446744073709551615", -1}, // 2^64 - 1 reads as all ones
                        {"18446744073709551616", -1}, // 2^64 overflows
                        {"1844674407370955161", static_cast<INT32>(0x99999999u)},
                        {"4294967298", 2}}; // only the low 32 bits are returned
  for (const auto &c : cases)
    EXPECT_EQ(probe_->Z4KAtoi(c.text), c.value) << '"' << c.text << '"';
  // A null string is accepted and reads as 0.
  EXPECT_EQ(probe_->Z4KAtoi(nullptr), 0);
}

TEST_F(RuntimeServices, StringWideningAndLengths) {
  boot();
  CHAR16 out[8];
  std::memset(out, 0x55, sizeof out);
  // Only two characters are copied and the third slot gets the terminator, yet the return is 3,
  // the source length. out[3] keeps its 0x55 fill, so nothing is written past the terminator.
  EXPECT_EQ(probe_->Z4KAsciiToUnicodeN("abc", 2, out), 3u);
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(out[1], u'b');
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 0x5555);

  CHAR16 *wide = nullptr;
  // The allocating form returns 0 on success, and bytes above 0x7F widen to the same value rather
  // than being translated.
  EXPECT_EQ(probe_->Z4KAsciiToUnicodeAlloc("\xE9t\xE9", &wide), 0u);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], 0xE9) << "the byte value is the unit";
  EXPECT_EQ(probe_->Z4KStrLen(wide), 3u);
  // Size is in bytes and counts the terminator: (3 + 1) units of 2 bytes give 8.
  EXPECT_EQ(probe_->Z4KStrSize(wide), 8u);
  probe_->Z4KFree(wide);
  // A null source or a null out-pointer both give 0xCA.
  EXPECT_EQ(probe_->Z4KAsciiToUnicodeAlloc(nullptr, &wide), 0xCAu);
  EXPECT_EQ(probe_->Z4KAsciiToUnicodeAlloc("a", nullptr), 0xCAu);
  EXPECT_EQ(probe_->Z4KAsciiToUnicodeDup(nullptr), nullptr);
  CHAR16 *dup = probe_->Z4KAsciiToUnicodeDup("Kvo");
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(dup)), u"Kvo");
  probe_->Z4KFree(dup);
  EXPECT_EQ(probe_->Z4KStrLen(nullptr), 0u);
  // For null the size is 2, one terminator's worth.
  EXPECT_EQ(probe_->Z4KStrSize(nullptr), 2u);
  // Printable runs from 0x20 to 0x7E inclusive; 31 and 127 fall just outside.
  EXPECT_TRUE(probe_->Z4KIsPrint(' '));
  EXPECT_TRUE(probe_->Z4KIsPrint('~'));
  EXPECT_FALSE(probe_->Z4KIsPrint(127));
  EXPECT_FALSE(probe_->Z4KIsPrint(31));
  // Every buffer allocated above went back through Z4KFree, so the firmware reports no leak.
  EXPECT_TRUE(firmware().leaks().empty());
}

TEST_F(RuntimeServices, MemoryCompareFillAndFree) {
  boot();
  UINT8 a[4] = {0x10, 1, 2, 3}, b[4] = {0x20, 1, 2, 3}, c[4] = {0x10, 1, 2, 3};
  EXPECT_EQ(probe_->Z4KMemCmp(a, c, 4), 0);
  // The result is the difference of the first unequal bytes: 0x10 - 0x20 = -16.
  EXPECT_EQ(probe_->Z4KMemCmp(a, b, 4), -16);
  UINT8 z[4] = {0, 0, 9, 9}, y[4] = {0, 0, 8, 9};
  // Zero bytes do not end the comparison; the third bytes give 9 - 8 = 1.
  EXPECT_EQ(probe_->Z4KMemCmp(z, y, 4), 1) << "does not stop at a NUL";
  EXPECT_EQ(probe_->Z4KZeroMem(nullptr, 4), nullptr);
  // Only the first two bytes change, and the destination pointer is returned.
  EXPECT_EQ(probe_->Z4KSetMem(a, 0x77, 2), a);
  EXPECT_EQ(a[1], 0x77);
  EXPECT_EQ(a[2], 2);
  EXPECT_EQ(probe_->Z4KCopyMem(b, a, 4), b);
  EXPECT_EQ(std::memcmp(a, b, 4), 0);

  trace();
  // A null pointer is refused with 0 and a logged error before any firmware free.
  EXPECT_EQ(probe_->Z4KFree(nullptr), 0u);
  EXPECT_TRUE(consoleHas("[ShlOrvaneMem:38] Z4KFree() ERROR:Try to free the null pointer.")) << console();
  EXPECT_TRUE(firmware().diagnostics().empty()) << "nothing reached FreePool";
}

TEST_F(RuntimeServices, PhysicalMemoryByAddress) {
  boot();
  EFI_PHYSICAL_ADDRESS page = 0xFFFFFFFF;
  // AllocateMaxAddress with 0xFFFFFFFF asks for a page at or below that address, so the page
  // address fits in 32 bits.
  ASSERT_EQ(firmware().allocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &page), EFI_SUCCESS);
  UINT8 pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  trace();
  EXPECT_TRUE(probe_->Z4KWritePhyMem(page + 8, pattern, 8));
  UINT8 back[8] = {};
  EXPECT_TRUE(probe_->Z4KReadPhyMem(page + 8, back, 8));
  EXPECT_EQ(std::memcmp(back, pattern, 8), 0);
  void *copy = nullptr;
  // The allocating read returns 0 and hands back a new buffer, which the caller frees with
  // Z4KFree.
  EXPECT_EQ(probe_->Z4KReadPhyMemAlloc(page + 8, &copy, 8), 0u);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, pattern, 8), 0);
  probe_->Z4KFree(copy);
  // A null out-pointer gives 0xCA.
  EXPECT_EQ(probe_->Z4KReadPhyMemAlloc(page, nullptr, 8), 0xCAu);
  // The read and the write each logged a line carrying its source tag.
  EXPECT_TRUE(consoleHas("[ShlOrvaneCustomize:227] Z4KReadPhyMem() ")) << console();
  EXPECT_TRUE(consoleHas("[ShlOrvaneCustomize:240] Z4KWritePhyMem() ")) << console();
}

TEST_F(RuntimeServices, PortsAndArithmetic) {
  boot();
  // Port 0x70 selects the CMOS index and 0x71 carries the data, so the index is selected again
  // before 0xAB is read back.
  probe_->Z4KIoWrite8(0x70, 0x40);
  probe_->Z4KIoWrite8(0x71, 0xAB);
  probe_->Z4KIoWrite8(0x70, 0x40);
  EXPECT_EQ(probe_->Z4KIoRead8(0x71), 0xAB);
  probe_->Z4KIoWrite16(0x80, 0x1234);
  probe_->Z4KIoRead16(0x80);
  // The machine trace records each port access with its width, here 2 bytes for the 16-bit calls.
  auto text = firmware().machine().trace().text();
  EXPECT_NE(text.find("io   w2 0x0080 = 0x1234"), std::string::npos) << text;
  EXPECT_NE(text.find("io   r2 0x0080"), std::string::npos) << text;
  UINT32 remainder32 = 0;
  // 100 = 7 * 14 + 2.
  EXPECT_EQ(probe_->Z4KDivU64x32(100, 7, &remainder32), 14u);
  EXPECT_EQ(remainder32, 2u);
  UINT64 remainder64 = 0;
  // 0x100000001 = 0x10000 * 0x10000 + 1.
  EXPECT_EQ(probe_->Z4KDivU64x64(0x100000001ull, 0x10000, &remainder64), 0x10000u);
  EXPECT_EQ(remainder64, 1u);
  // A shift by 63 moves the top bit down to bit 0.
  EXPECT_EQ(probe_->Z4KRShiftU64(0x8000000000000000ull, 63), 1u);
}

} // namespace
} // namespace qelsa_test
