// Building device paths in pool memory over the fake firmware.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Uefi.h>

#include "FakeFirmware.h"

namespace platform::test {
namespace {

using Bytes = std::vector<UINT8>;
using DevicePathBuildTest = FirmwareTest;

// Six-byte PCI node: a four-byte header, then function 0 and the given device number.
Bytes pciNode(UINT8 device) {
  return {HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0, device};
}
// Four-byte node that ends the entire path. Every valid path closes with it.
const Bytes endNode = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};

Bytes fileNode(const std::u16string &name) {
  // Four header bytes plus two bytes per UTF-16 unit, terminator included. For u"a" this gives 4 +
  // 2 * 2 = 8.
  const size_t length = 4 + (name.size() + 1) * 2;
  Bytes out = {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, static_cast<UINT8>(length), static_cast<UINT8>(length >> 8)};
  // Appending u'\0' makes the loop emit the terminator. Each unit is stored low byte first.
  for (char16_t unit : name + u'\0') {
    out.push_back(static_cast<UINT8>(unit));
    out.push_back(static_cast<UINT8>(unit >> 8));
  }
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto &part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The pointer aliases the vector's storage, so the bytes must outlive every use of it.
const EFI_DEVICE_PATH_PROTOCOL *asPath(const Bytes &bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(bytes.data());
}

// Takes ownership of a pool-allocated path and returns its bytes.
Bytes take(EFI_DEVICE_PATH_PROTOCOL *path) {
  EXPECT_NE(path, nullptr);
  if (path == nullptr)
    return {};
  // GetDevicePathSize counts the end node. It reports 0 for a malformed path, which is why 0 is
  // treated as invalid here.
  const UINTN size = GetDevicePathSize(path);
  EXPECT_NE(size, 0u) << "result is not a valid device path";
  Bytes out(reinterpret_cast<UINT8 *>(path), reinterpret_cast<UINT8 *>(path) + size);
  // The bytes are copied out before the pool block is returned through the fake's FreePool.
  FreePool(path);
  return out;
}

TEST_F(DevicePathBuildTest, DuplicatesOnlyValidPaths) {
  const Bytes path = join({pciNode(1), endNode});
  EXPECT_EQ(take(DuplicateDevicePath(asPath(path))), path);
  // A node length of 2 is shorter than its own header, so duplication must fail rather than walk
  // the bytes.
  const Bytes broken = join({Bytes{HARDWARE_DEVICE_PATH, HW_PCI_DP, 2, 0}, endNode});
  EXPECT_EQ(DuplicateDevicePath(asPath(broken)), nullptr);
  EXPECT_EQ(DuplicateDevicePath(nullptr), nullptr);
}

TEST_F(DevicePathBuildTest, AppendKeepsOneEndNode) {
  const Bytes first = join({pciNode(1), endNode});
  const Bytes second = join({pciNode(2), fileNode(u"a"), endNode});
  // The end node of the first path is dropped, so only the second path's end remains.
  EXPECT_EQ(take(AppendDevicePath(asPath(first), asPath(second))),
            join({pciNode(1), pciNode(2), fileNode(u"a"), endNode}));
  EXPECT_EQ(take(AppendDevicePath(nullptr, asPath(second))), second);
  EXPECT_EQ(take(AppendDevicePath(asPath(first), nullptr)), first);
  // A null argument counts as an empty path, so two nulls yield just an end node.
  EXPECT_EQ(take(AppendDevicePath(nullptr, nullptr)), endNode);
  EXPECT_EQ(take(AppendDevicePath(asPath(endNode), asPath(endNode))), endNode);
  const Bytes broken = join({Bytes{HARDWARE_DEVICE_PATH, HW_PCI_DP, 0, 0}, endNode});
  // A node of length 0 in either input makes the whole append fail.
  EXPECT_EQ(AppendDevicePath(asPath(first), asPath(broken)), nullptr);
}

TEST_F(DevicePathBuildTest, AppendNodeAddsItsOwnEnd) {
  const Bytes path = join({pciNode(1), endNode});
  const Bytes node = pciNode(7); // no end node follows it
  // The node is copied by its own length field, because nothing ends it, and a new end node is
  // written after it.
  EXPECT_EQ(take(AppendDevicePathNode(asPath(path), asPath(node))), join({pciNode(1), pciNode(7), endNode}));
  EXPECT_EQ(take(AppendDevicePathNode(nullptr, asPath(node))), join({pciNode(7), endNode}));
  EXPECT_EQ(take(AppendDevicePathNode(asPath(path), nullptr)), path);
  const Bytes tooShort = {HARDWARE_DEVICE_PATH, HW_PCI_DP, 3, 0};
  // A length of 3 cannot even cover the four-byte header, so the call returns NULL.
  EXPECT_EQ(AppendDevicePathNode(asPath(path), asPath(tooShort)), nullptr);
}

TEST_F(DevicePathBuildTest, FilePathFollowsTheDevicePath) {
  const Bytes device = join({pciNode(3), endNode});
  // The handle values are only keys into the fake's device path map and are never dereferenced.
  const auto withPath = reinterpret_cast<EFI_HANDLE>(0x100);
  const auto withoutPath = reinterpret_cast<EFI_HANDLE>(0x200);
  firmware.devicePaths[withPath] = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(asPath(device));

  // The fake's HandleProtocol returns the stored pointer itself, so pointer equality holds.
  EXPECT_EQ(DevicePathFromHandle(withPath), asPath(device));
  EXPECT_EQ(DevicePathFromHandle(withoutPath), nullptr);

  const std::u16string name = u"\\EFI\\BOOT\\BOOTX64.EFI";
  // With no handle, only the file node and an end node are built. The 21-unit name gives a 4 + 22
  // * 2 = 48 byte node.
  EXPECT_EQ(take(FileDevicePath(nullptr, name.c_str())), join({fileNode(name), endNode}));
  EXPECT_EQ(take(FileDevicePath(withPath, name.c_str())), join({pciNode(3), fileNode(name), endNode}));
  // A handle without a device path falls back to the same file-only path as a null handle.
  EXPECT_EQ(take(FileDevicePath(withoutPath, name.c_str())), join({fileNode(name), endNode}));
  EXPECT_EQ(FileDevicePath(nullptr, nullptr), nullptr);
}

} // namespace
} // namespace platform::test
