/** @file
  Reading, walking and checking device path nodes. A node's length is its
  2-byte little-endian Length field, which may sit at any alignment.
**/
#include <Uefi.h>
#include <Library/DevicePathLib.h>
#include <Library/BaseLib.h>

/**
  Type of a node.

  @param[in]  Node  Node.

  @return The Type field.
**/
UINT8 EFIAPI DevicePathType(IN CONST VOID *Node) {
  return ((CONST EFI_DEVICE_PATH_PROTOCOL *)Node)->Type;
}

/**
  Sub-type of a node.

  @param[in]  Node  Node.

  @return The SubType field.
**/
UINT8 EFIAPI DevicePathSubType(IN CONST VOID *Node) {
  return ((CONST EFI_DEVICE_PATH_PROTOCOL *)Node)->SubType;
}

/**
  Length of a node, header included.

  @param[in]  Node  Node.

  @return The Length field.
**/
UINTN EFIAPI DevicePathNodeLength(IN CONST VOID *Node) {
  return ReadUnaligned16((CONST UINT16 *)((CONST EFI_DEVICE_PATH_PROTOCOL *)Node)->Length);
}

/**
  Node that follows Node.

  @param[in]  Node  Node.

  @return The next node.
**/
EFI_DEVICE_PATH_PROTOCOL *EFIAPI NextDevicePathNode(IN CONST VOID *Node) {
  return (EFI_DEVICE_PATH_PROTOCOL *)((CONST UINT8 *)Node + DevicePathNodeLength(Node));
}

/**
  Report whether a node ends an instance or the whole path.

  @param[in]  Node  Node.

  @retval TRUE   Node has the end type.
  @retval FALSE  Otherwise.
**/
BOOLEAN EFIAPI IsDevicePathEndType(IN CONST VOID *Node) {
  return (BOOLEAN)(DevicePathType(Node) == END_DEVICE_PATH_TYPE);
}

/**
  Report whether a node ends the whole path.

  @param[in]  Node  Node.

  @retval TRUE   Node is an end-of-path node.
  @retval FALSE  Otherwise.
**/
BOOLEAN EFIAPI IsDevicePathEnd(IN CONST VOID *Node) {
  return (BOOLEAN)(IsDevicePathEndType(Node) && DevicePathSubType(Node) == END_ENTIRE_DEVICE_PATH_SUBTYPE);
}

/**
  Make Node an end-of-path node.

  @param[out]  Node  Node of at least END_DEVICE_PATH_LENGTH bytes.
**/
VOID EFIAPI SetDevicePathEndNode(OUT VOID *Node) {
  EFI_DEVICE_PATH_PROTOCOL *End;

  End = (EFI_DEVICE_PATH_PROTOCOL *)Node;
  End->Type = END_DEVICE_PATH_TYPE;
  End->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  SetDevicePathNodeLength(End, END_DEVICE_PATH_LENGTH);
}

/**
  Set the length of a node.

  @param[in,out]  Node    Node.
  @param[in]      Length  Length, header included: END_DEVICE_PATH_LENGTH..MAX_UINT16.

  @return Length, or 0 (node unchanged) when it is out of range.
**/
UINT16 EFIAPI SetDevicePathNodeLength(IN OUT VOID *Node, IN UINTN Length) {
  if (Length < END_DEVICE_PATH_LENGTH || Length > MAX_UINT16) {
    return 0;
  }
  return WriteUnaligned16((UINT16 *)((EFI_DEVICE_PATH_PROTOCOL *)Node)->Length, (UINT16)Length);
}

/**
  Check that a device path is well formed: every node is at least a header
  long, a file-path node holds a terminated name, the path ends with a
  4-byte end node, and all of it lies within MaxSize bytes.

  @param[in]  DevicePath  Path to check.
  @param[in]  MaxSize     Bytes the path may span, or 0 for no limit.

  @retval TRUE   The path is well formed.
  @retval FALSE  It is null or malformed.
**/
BOOLEAN EFIAPI IsDevicePathValid(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, IN UINTN MaxSize) {
  UINTN Size;
  UINTN NodeLength;

  if (DevicePath == NULL) {
    return FALSE;
  }
  if (MaxSize == 0) {
    MaxSize = MAX_UINTN;
  }
  if (MaxSize < END_DEVICE_PATH_LENGTH) {
    return FALSE;
  }
  for (Size = 0; !IsDevicePathEnd(DevicePath); DevicePath = NextDevicePathNode(DevicePath)) {
    NodeLength = DevicePathNodeLength(DevicePath);
    if (NodeLength < END_DEVICE_PATH_LENGTH) {
      return FALSE;
    }
    Size += NodeLength;
    //
    // The next node's header must fit too before it is read.
    //
    if (Size > MaxSize - END_DEVICE_PATH_LENGTH) {
      return FALSE;
    }
    if (DevicePathType(DevicePath) == MEDIA_DEVICE_PATH && DevicePathSubType(DevicePath) == MEDIA_FILEPATH_DP &&
        (NodeLength < SIZE_OF_FILEPATH_DEVICE_PATH + sizeof(CHAR16) ||
         ReadUnaligned16((CONST UINT16 *)((CONST UINT8 *)DevicePath + NodeLength - sizeof(CHAR16))) != 0)) {
      return FALSE;
    }
  }
  return (BOOLEAN)(DevicePathNodeLength(DevicePath) == END_DEVICE_PATH_LENGTH);
}

/**
  Size of a device path in bytes, end node included.

  @param[in]  DevicePath  Path.

  @return The size, or 0 when the path is null or malformed.
**/
UINTN EFIAPI GetDevicePathSize(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  CONST EFI_DEVICE_PATH_PROTOCOL *Node;

  if (!IsDevicePathValid(DevicePath, 0)) {
    return 0;
  }
  for (Node = DevicePath; !IsDevicePathEnd(Node); Node = NextDevicePathNode(Node)) {
  }
  return (UINTN)((CONST UINT8 *)Node - (CONST UINT8 *)DevicePath) + DevicePathNodeLength(Node);
}
