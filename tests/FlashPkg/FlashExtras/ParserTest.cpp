// The readers of outside input behind the flows, called directly: the FDM
// lookup, the DMI store walk and the RBU checksums.
#include <cstring>
#include <string>
#include <vector>

#include "ImageCheckFixture.h"
#include "RegionTables.h"

#include <Fdm.h>
#include "DmiStore.h"
#include "RbuImage.h"

namespace imagecheck::test {
namespace {

using FdmLookup = ImageCheckTest;
using DmiWalk = ImageCheckTest;
using RbuCheck = ImageCheckTest;

// A valid map with one entry at offset 0x1000, size 0x2000, so it covers 0x1000-0x2FFF. The flag
// picks which header form buildFdm writes, and the lookup cases below each damage a copy of it.
std::vector<uint8_t> oneEntryFdm(bool newHeader = true) {
  imagetool::FdmEntry entry;
  entry.offset = 0x1000;
  entry.size = 0x2000;
  return imagetool::buildFdm({{entry}, newHeader});
}

/// The header with one 32-bit field replaced and the checksum byte (16) made good again.
std::vector<uint8_t> withField(std::vector<uint8_t> fdm, size_t at, uint32_t value, size_t summed = 28) {
  // Writes the value in host byte order over bytes at..at+3. Callers nest calls, and each call
  // redoes the checksum, so only the rewritten field makes the header differ.
  std::memcpy(fdm.data() + at, &value, 4);
  // Zeroed first so that the old checksum does not enter the sum it is replaced by.
  fdm[16] = 0;
  uint8_t sum = 0;
  for (size_t i = 0; i < summed; ++i)
    sum = static_cast<uint8_t>(sum + fdm[i]);
  // Two's complement of the sum of the first `summed` bytes, so those bytes add to 0 mod 256. A
  // sum of 0x37 gives 0xC9; a sum of 0 gives 0x100, which the cast turns into 0.
  fdm[16] = static_cast<uint8_t>(0x100 - sum);
  return fdm;
}

// One lookup case: the expected status and, for FDM_FOUND only, the offset in buffer where the map
// must be reported.
struct Lookup {
  const char *name;
  std::vector<uint8_t> buffer;
  UINT32 result;
  size_t offset; // of the map found
};

TEST_F(FdmLookup, FindsTheFirstValidMapInsideTheBuffer) {
  auto fdm = oneEntryFdm();
  // Zeros with tag-like text at 8, and the real map follows at 64; the expected offset 64 shows
  // the text alone is not taken for a header.
  std::vector<uint8_t> decoy(64, 0);
  std::memcpy(decoy.data() + 8, "HFDM is the tag", 15);
  auto afterDecoy = decoy;
  afterDecoy.insert(afterDecoy.end(), fdm.begin(), fdm.end());
  // One byte short, so the map's last byte lies outside the buffer.
  auto cut = fdm;
  cut.pop_back();
  // Each damaged case rewrites fields through withField, so the checksum still holds and only the
  // field's own rule can reject it. "entry shorter than its fields" sets the field at 12 to 28 and
  // the field at 4 to 56, two such entries.
  const Lookup cases[] = {
      {"text before the real header", afterDecoy, FDM_FOUND, 64},
      {"at the start", fdm, FDM_FOUND, 0},
      {"entry size 0", withField(fdm, 12, 0), FDM_NOT_FOUND, 0},
      {"entries not a whole number", withField(fdm, 4, static_cast<uint32_t>(fdm.size() + 8)), FDM_NOT_FOUND, 0},
      {"entry shorter than its fields", withField(withField(fdm, 12, 28), 4, 56), FDM_NOT_FOUND, 0},
      {"map past the buffer", cut, FDM_NOT_FOUND, 0},
      {"no signature", std::vector<uint8_t>(256, 0xFF), FDM_NOT_FOUND, 0},
      {"empty", {}, FDM_NOT_FOUND, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const UINT8 *found = nullptr;
    EXPECT_EQ(SearchFdmSignature(c.buffer.data(), c.buffer.size(), &found), c.result);
    if (c.result == FDM_FOUND) {
      // The pointer must land inside the caller's buffer at the case's offset.
      EXPECT_EQ(found, c.buffer.data() + c.offset);
    }
  }
}

// IsFdmHeaderValid leaves the form it accepted for FdmHeaderForm, which takes no header, so each
// form check must come right after its own validation.
TEST_F(FdmLookup, HeaderFormsAreTold) {
  // Bytes 20-27 not summing to 0: only the 28-byte sum holds.
  auto newer = oneEntryFdm(true);
  // Byte 20 set breaks the 28-byte sum; withField then writes 28 at 8 and balances the 28-byte sum
  // again through byte 16.
  newer[20] = 1;
  newer = withField(newer, 8, 28);
  ASSERT_TRUE(IsFdmHeaderValid(newer.data()));
  EXPECT_EQ(FdmHeaderForm(), FdmFormNew);
  // The older form's checksum balances only the first 20 bytes, so setting byte 20 leaves it good.
  auto older = oneEntryFdm(false);
  older[20] = 1; // the first entry's type GUID: outside the 20-byte sum
  ASSERT_TRUE(IsFdmHeaderValid(older.data()));
  EXPECT_EQ(FdmHeaderForm(), FdmFormOld);
  // Both sums zero (bytes 20-27 are 0): the newer form wins.
  auto both = oneEntryFdm(false);
  ASSERT_TRUE(IsFdmHeaderValid(both.data()));
  EXPECT_EQ(FdmHeaderForm(), FdmFormNew);
  // Neither sum zero.
  auto neither = oneEntryFdm(true);
  // Flipping the checksum byte's low bit moves both sums by one, so neither is zero.
  neither[16] ^= 1;
  EXPECT_FALSE(IsFdmHeaderValid(neither.data()));
}

// Arguments as used here: buffer, its size, signature, its length, the step between compared
// offsets, direction, found pointer. A zero size, signature length or step returns false.
TEST_F(FdmLookup, SignatureSearchEdges) {
  const UINT8 data[] = {'a', 'b', 'a', 'b', 'a'};
  const UINT8 sig[] = {'a', 'b'};
  const UINT8 *found = nullptr;
  EXPECT_FALSE(SearchSignatureInBuffer(data, 0, sig, 2, 1, FDM_SEARCH_FORWARD, &found));
  EXPECT_FALSE(SearchSignatureInBuffer(data, 5, sig, 0, 1, FDM_SEARCH_FORWARD, &found));
  EXPECT_FALSE(SearchSignatureInBuffer(data, 5, sig, 2, 0, FDM_SEARCH_FORWARD, &found));
  // A step equal to the buffer size returns false, although the signature sits at offset 0.
  EXPECT_FALSE(SearchSignatureInBuffer(data, 5, sig, 2, 5, FDM_SEARCH_FORWARD, &found));
  ASSERT_TRUE(SearchSignatureInBuffer(data, 5, sig, 2, 1, FDM_SEARCH_FORWARD, &found));
  EXPECT_EQ(found, data);
  // Backward gives the last whole match, at 2; the 'a' at 4 has no room for a 'b' after it.
  ASSERT_TRUE(SearchSignatureInBuffer(data, 5, sig, 2, 1, FDM_SEARCH_BACKWARD, &found));
  EXPECT_EQ(found, data + 2);
  // The buffer is b a b a. A step of 2 compares offsets 0 and 2, both 'b', so the match at 1 is
  // never tried.
  EXPECT_FALSE(SearchSignatureInBuffer(data + 1, 4, sig, 2, 2, FDM_SEARCH_FORWARD, &found)) << "only every step";
}

// Region a covers 0x1000-0x2FFF. b at 0x3000 only touches it and passes; b at 0x2FFF shares one
// byte; size ~0 makes 0x3000 + size wrap past 2^64.
TEST_F(FdmLookup, OverlappingAndWrappedRegionsAreInconsistent) {
  imagetool::FdmEntry a, b;
  a.offset = 0x1000;
  a.size = 0x2000;
  b.offset = 0x3000;
  b.size = 0x1000;
  EXPECT_TRUE(FdmRegionsConsistent(imagetool::buildFdm({{a, b}}).data()));
  b.offset = 0x2FFF;
  EXPECT_FALSE(FdmRegionsConsistent(imagetool::buildFdm({{a, b}}).data()));
  b.offset = 0x3000;
  b.size = ~0ull;
  EXPECT_FALSE(FdmRegionsConsistent(imagetool::buildFdm({{a, b}}).data()));
}

// One store case; start and end are checked only for DmiStoreFound.
struct Walk {
  const char *name;
  std::vector<uint8_t> data;
  DMI_STORE_STATUS status;
  UINTN start, end;
};

TEST_F(DmiWalk, StoresAndTheirFaults) {
  // A 4-byte tag, a type-1 record with two text bytes, a type-3 record and one end byte. The
  // records take 12 bytes, the 8 + 12 the aligned case expects.
  auto store = imagetool::buildDmiStore({{1, {'a', 'b'}}, {3, {}}});
  // Two leading bytes put the tag at offset 2, which the search never tries, so the store counts
  // as absent.
  std::vector<uint8_t> shifted(2, 0);
  shifted.insert(shifted.end(), store.begin(), store.end());
  // Four leading bytes keep the tag on the 4-byte grid. start is the byte after the tag (4 + 4 =
  // 8), and end is start plus the records' bytes, without the end byte.
  std::vector<uint8_t> aligned(4, 0);
  aligned.insert(aligned.end(), store.begin(), store.end());
  auto unended = store;
  unended.pop_back();
  auto past = store;
  // Byte 7 is byte 3 of the first record, which starts right after the tag.
  past[7] = 0x40; // the first record claims 64 bytes
  auto zero = store;
  zero[7] = 0;
  std::vector<imagetool::DmiRecord> full(32, {1, std::vector<uint8_t>(123, 0)}); // 32 * 128 = 4096 bytes
  auto exactly = imagetool::buildDmiStore(full);
  // One more record takes the store past the 4096 bytes that the exactly case fills.
  full.push_back({1, {}});
  const Walk cases[] = {
      {"aligned", aligned, DmiStoreFound, 8, 8 + 12},
      {"tag off the 4-byte grid", shifted, DmiStoreAbsent, 0, 0},
      {"no end record", unended, DmiStoreUnended, 0, 0},
      {"record past the data", past, DmiStoreBadRecord, 0, 0},
      {"record shorter than its head", zero, DmiStoreBadRecord, 0, 0},
      {"exactly 4096 bytes", exactly, DmiStoreFound, 4, 4 + 4096},
      {"over 4096 bytes", imagetool::buildDmiStore(full), DmiStoreTooLarge, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    UINTN start = 0, end = 0;
    // The offsets come back relative to the buffer passed in.
    EXPECT_EQ(FindDmiStore(c.data.data(), c.data.size(), &start, &end), c.status);
    if (c.status == DmiStoreFound) {
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(end, c.end);
    }
  }
}

// A fixed expected value for a three-byte input. It checks RbuChecksum on its own, not against the
// image tool's rbuChecksum used below.
TEST_F(RbuCheck, ChecksumOfAbc) {
  EXPECT_EQ(RbuChecksum(reinterpret_cast<const UINT8 *>("abc"), 3), 0xCADBBE3Du);
}

TEST_F(RbuCheck, BothChecksumsAreVerified) {
  // 512 KiB of bytes i*13, so a one-bit change anywhere alters a checksum.
  std::vector<uint8_t> bios(0x80000);
  for (size_t i = 0; i < bios.size(); ++i)
    bios[i] = static_cast<uint8_t>(i * 13);
  // With 16 and 8 given to buildRbu, the BIOS bytes start at 24 in the image, where the BIOS-byte
  // case below makes its change.
  auto good = imagetool::buildRbu(bios, 16, 8);
  EXPECT_TRUE(VerifyRbuImage(good.data(), static_cast<UINT32>(good.size())));
  EXPECT_TRUE(record().messages.empty()) << record().messages;

  auto image = good;
  // The last four bytes hold the image checksum, the bytes the next case rewrites, so flipping one
  // fails that check.
  image[image.size() - 1] ^= 1;
  EXPECT_FALSE(VerifyRbuImage(image.data(), static_cast<UINT32>(image.size())));
  EXPECT_EQ(record().messages, "RBU image checksum fail!\r\n");

  // A BIOS byte changed and the image checksum made good again: only the BIOS checksum tells.
  record().clear();
  image = good;
  image[16 + 8 + 100] ^= 1;
  // The checksum over all but its own four bytes, stored back in host order. The image check then
  // passes, and only the BIOS check can catch the change.
  uint32_t whole = imagetool::rbuChecksum(image.data(), image.size() - 4);
  std::memcpy(image.data() + image.size() - 4, &whole, 4);
  EXPECT_FALSE(VerifyRbuImage(image.data(), static_cast<UINT32>(image.size())));
  EXPECT_EQ(record().messages, "RBU BIOS checksum fail!\r\n");

  // A BIOS buffer with no RBU wrapping is accepted.
  auto plain = bios;
  EXPECT_TRUE(VerifyRbuImage(plain.data(), static_cast<UINT32>(plain.size())));
}

} // namespace
} // namespace imagecheck::test
