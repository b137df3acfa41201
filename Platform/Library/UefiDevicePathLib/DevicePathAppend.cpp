/** @file
  Building device paths in pool memory.
**/
#include <Uefi.h>
#include <Library/DevicePathLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

/// A path holding nothing but its end node.
STATIC CONST EFI_DEVICE_PATH_PROTOCOL mEndDevicePath = {
    END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH, 0}};

/**
  Copy a device path into pool memory.

  @param[in]  DevicePath  Path.

  @return The copy, or NULL when the path is null or malformed or memory runs out.
**/
EFI_DEVICE_PATH_PROTOCOL *EFIAPI DuplicateDevicePath(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  UINTN Size;

  Size = GetDevicePathSize(DevicePath);
  if (Size == 0) {
    return NULL;
  }
  return (EFI_DEVICE_PATH_PROTOCOL *)AllocateCopyPool(Size, DevicePath);
}

/**
  Join two device paths: the first without its end node, then the second.
  A missing path counts as an empty one.

  @param[in]  FirstDevicePath   Optional: leading path.
  @param[in]  SecondDevicePath  Optional: trailing path.

  @return The joined path in pool memory, or NULL when a path is malformed or memory runs out.
**/
EFI_DEVICE_PATH_PROTOCOL *EFIAPI AppendDevicePath(IN CONST EFI_DEVICE_PATH_PROTOCOL *FirstDevicePath OPTIONAL,
                                                  IN CONST EFI_DEVICE_PATH_PROTOCOL *SecondDevicePath OPTIONAL) {
  UINTN FirstSize;
  UINTN SecondSize;
  UINT8 *NewPath;

  if (FirstDevicePath == NULL) {
    return DuplicateDevicePath(SecondDevicePath != NULL ? SecondDevicePath : &mEndDevicePath);
  }
  if (SecondDevicePath == NULL) {
    return DuplicateDevicePath(FirstDevicePath);
  }
  FirstSize = GetDevicePathSize(FirstDevicePath);
  SecondSize = GetDevicePathSize(SecondDevicePath);
  if (FirstSize == 0 || SecondSize == 0) {
    return NULL;
  }
  FirstSize -= END_DEVICE_PATH_LENGTH;
  NewPath = (UINT8 *)AllocatePool(FirstSize + SecondSize);
  if (NewPath != NULL) {
    CopyMem(NewPath, FirstDevicePath, FirstSize);
    CopyMem(NewPath + FirstSize, SecondDevicePath, SecondSize);
  }
  return (EFI_DEVICE_PATH_PROTOCOL *)NewPath;
}

/**
  Append a single node to a device path.

  @param[in]  DevicePath      Optional: path to extend.
  @param[in]  DevicePathNode  Optional: node to add (its own length only; it needs no end node).

  @return The new path in pool memory, or NULL when the node or path is malformed or memory runs out.
**/
EFI_DEVICE_PATH_PROTOCOL *EFIAPI AppendDevicePathNode(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL,
                                                      IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePathNode OPTIONAL) {
  EFI_DEVICE_PATH_PROTOCOL *NodePath;
  EFI_DEVICE_PATH_PROTOCOL *NewPath;
  UINTN NodeLength;

  if (DevicePathNode == NULL) {
    return DuplicateDevicePath(DevicePath != NULL ? DevicePath : &mEndDevicePath);
  }
  NodeLength = DevicePathNodeLength(DevicePathNode);
  if (NodeLength < END_DEVICE_PATH_LENGTH) {
    return NULL;
  }
  //
  // Give the node an end node of its own so it is a path that can be appended.
  //
  NodePath = (EFI_DEVICE_PATH_PROTOCOL *)AllocatePool(NodeLength + END_DEVICE_PATH_LENGTH);
  if (NodePath == NULL) {
    return NULL;
  }
  CopyMem(NodePath, DevicePathNode, NodeLength);
  SetDevicePathEndNode(NextDevicePathNode(NodePath));
  NewPath = AppendDevicePath(DevicePath, NodePath);
  FreePool(NodePath);
  return NewPath;
}
