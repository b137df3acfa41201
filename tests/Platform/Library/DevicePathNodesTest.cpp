// Walking and validating device paths laid out byte by byte, including at
// odd addresses and with malformed nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <vector>

#include <Uefi.h>
#include <Library/DevicePathLib.h>

namespace platform::test {
namespace {

using Bytes = std::vector<UINT8>;

// Raw node: type, subtype, little-endian length, then the payload. Sized
// once and filled in place (growing a vector by insertion trips a false
// -Warray-bounds of g++ 12 at -O2).
Bytes node(UINT8 type, UINT8 subType, std::initializer_list<UINT8> payload, int lengthOverride = -1) {
  // An override lets the length field disagree with the bytes actually present. For example,
  // node(..., {}, 2) is four bytes long but claims 2.
  const UINTN length = lengthOverride >= 0 ? static_cast<UINTN>(lengthOverride) : 4 + payload.size();
  Bytes out(4 + payload.size());
  out[0] = type;
  out[1] = subType;
  // The length is stored little-endian, low byte first, in header bytes 2 and 3.
  out[2] = static_cast<UINT8>(length & 0xFF);
  out[3] = static_cast<UINT8>(length >> 8);
  std::copy(payload.begin(), payload.end(), out.begin() + 4);
  return out;
}

// endNode(5) claims five bytes but has only four. The caller has to append the fifth byte itself.
Bytes endNode(int lengthOverride = -1) {
  return node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {}, lengthOverride);
}

Bytes join(std::initializer_list<Bytes> parts) {
  size_t total = 0;
  for (const auto &part : parts)
    total += part.size();
  // The result is sized once and the parts are copied in order, with no insertion.
  Bytes out(total);
  auto at = out.begin();
  for (const auto &part : parts)
    at = std::copy(part.begin(), part.end(), at);
  return out;
}

// PCI 1F.3, a file path "a", end: 6 + 8 + 4 bytes.
Bytes samplePath() {
  // The PCI payload is function 3, device 0x1F. The file payload is "a" plus its UTF-16
  // terminator.
  return join({node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {3, 0x1F}),
               node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, {'a', 0, 0, 0}), endNode()});
}

// Copies a path to an odd address so that no access can rely on alignment.
class UnalignedPath {
public:
  // Byte 0 of the storage is padding, so the path starts at an odd offset.
  explicit UnalignedPath(const Bytes &bytes) : storage(bytes.size() + 1) {
    std::memcpy(storage.data() + 1, bytes.data(), bytes.size());
  }
  const EFI_DEVICE_PATH_PROTOCOL *get() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(storage.data() + 1);
  }

private:
  Bytes storage;
};

TEST(DevicePathWalkTest, VisitsEveryNodeUpToTheEnd) {
  const UnalignedPath path(samplePath());
  std::vector<std::tuple<int, int, UINTN>> seen;
  const EFI_DEVICE_PATH_PROTOCOL *current = path.get();
  // The walk stops at the end-entire node, which is never recorded itself.
  for (; !IsDevicePathEnd(current); current = NextDevicePathNode(current))
    seen.emplace_back(DevicePathType(current), DevicePathSubType(current), DevicePathNodeLength(current));
  EXPECT_EQ(seen, (std::vector<std::tuple<int, int, UINTN>>{{HARDWARE_DEVICE_PATH, HW_PCI_DP, 6},
                                                            {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 8}}));
  EXPECT_TRUE(IsDevicePathEndType(current));
  // 6 + 8 + 4 = 18: the size includes the end node.
  EXPECT_EQ(GetDevicePathSize(path.get()), 18u);
}

TEST(DevicePathWalkTest, InstanceEndIsNotPathEnd) {
  const Bytes bytes = join({node(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, {}),
                            node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {0, 1}), endNode()});
  const auto *path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(bytes.data());
  // The instance-end subtype shares the end type but does not end the path. The size runs on
  // through the PCI node to the real end: 4 + 6 + 4 = 14.
  EXPECT_TRUE(IsDevicePathEndType(path));
  EXPECT_FALSE(IsDevicePathEnd(path));
  EXPECT_EQ(GetDevicePathSize(path), 14u);
}

struct ValidityCase {
  const char *name;
  Bytes bytes;
  // 0 means no size limit. Any other value caps the whole path, end node included.
  UINTN maxSize;
  bool valid;
};

TEST(DevicePathValidityTest, RejectsMalformedPaths) {
  // The cases cover each kind of defect: a path larger than the limit, a limit below one four-byte
  // header, a node length below the header or of zero (the walk could not advance), an end node
  // longer than four bytes, a file name without a terminator or without any characters, and nodes
  // that fill the limit without reaching an end.
  const ValidityCase cases[] = {
      {"well formed, no limit", samplePath(), 0, true},
      {"well formed, exact limit", samplePath(), 18, true},
      {"one byte over the limit", samplePath(), 17, false},
      {"limit below one header", endNode(), 3, false},
      {"end node alone", endNode(), 0, true},
      {"node shorter than its header", join({node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {}, 2), endNode()}), 0, false},
      {"node of length zero", join({node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {0, 0}, 0), endNode()}), 64, false},
      {"end node too long", join({node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {0, 1}), endNode(5), Bytes{0}}), 0, false},
      {"file name not terminated", join({node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, {'a', 0, 'b', 0}), endNode()}), 0,
       false},
      {"file node without a name", join({node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, {}), endNode()}), 0, false},
      {"missing end within limit",
       join({node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {0, 1}), node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {0, 2})}), 12, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const UnalignedPath path(c.bytes);
    EXPECT_EQ(IsDevicePathValid(path.get(), c.maxSize) != FALSE, c.valid);
    // With no limit, GetDevicePathSize validates as well and reports 0 for every malformed path.
    if (!c.valid && c.maxSize == 0) {
      EXPECT_EQ(GetDevicePathSize(path.get()), 0u);
    }
  }
  EXPECT_FALSE(IsDevicePathValid(nullptr, 0));
}

TEST(DevicePathNodeTest, SetsLengthAndEndNode) {
  // The node starts at offset 1, so its length field sits at bytes 3 and 4 and is not aligned.
  Bytes bytes(8, 0xEE);
  // 0x1234 is stored as 0x34, then 0x12, and the value written is returned.
  EXPECT_EQ(SetDevicePathNodeLength(bytes.data() + 1, 0x1234), 0x1234);
  EXPECT_EQ(bytes[3], 0x34);
  EXPECT_EQ(bytes[4], 0x12);
  // Lengths that cannot describe a node leave it alone.
  EXPECT_EQ(SetDevicePathNodeLength(bytes.data() + 1, 3), 0);
  EXPECT_EQ(SetDevicePathNodeLength(bytes.data() + 1, 0x10000), 0);
  EXPECT_EQ(DevicePathNodeLength(bytes.data() + 1), 0x1234u);

  SetDevicePathEndNode(bytes.data() + 3);
  EXPECT_EQ(Bytes(bytes.begin() + 3, bytes.begin() + 7),
            (Bytes{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0}));
  // The end node covers bytes 3 to 6 only; byte 7 keeps its fill, proving exactly four bytes were
  // written.
  EXPECT_EQ(bytes[7], 0xEE);
}

} // namespace
} // namespace platform::test
