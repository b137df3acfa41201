/** @file
  A platform support protocol that the small drivers' libraries locate at
  load. Only its third member is used: a runtime driver hands it the address
  of the pointer through which it keeps the interface, so that the platform
  can keep that pointer valid after the switch to virtual addressing.
**/
#ifndef MURA_CALI_PROTOCOL_PLATFORM_SUPPORT_H_
#define MURA_CALI_PROTOCOL_PLATFORM_SUPPORT_H_

#include <Uefi.h>

#define KVO_PLATFORM_SUPPORT_PROTOCOL_GUID                                                                             \
  {                                                                                                                    \
    0x1c2e4602, 0xe3ba, 0x4b07, {                                                                                      \
      0xe3, 0xb8, 0x35, 0x55, 0xa5, 0x1c, 0x61, 0x3a                                                                   \
    }                                                                                                                  \
  }

typedef struct _KVO_PLATFORM_SUPPORT_PROTOCOL KVO_PLATFORM_SUPPORT_PROTOCOL;

/**
  Register a pointer that runtime code keeps to this interface.

  @param[in]  Pointer  Address of the pointer.

  @retval EFI_SUCCESS  Registered.
**/
typedef EFI_STATUS(EFIAPI *KVO_PLATFORM_SUPPORT_REGISTER_POINTER)(IN VOID **Pointer);

struct _KVO_PLATFORM_SUPPORT_PROTOCOL {
  VOID *Reserved0;
  VOID *Reserved1;
  KVO_PLATFORM_SUPPORT_REGISTER_POINTER RegisterRuntimePointer;
};

#endif
