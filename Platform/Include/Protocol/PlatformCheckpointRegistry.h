/** @file
  The platform's checkpoint registry: a list of checkpoints, each with the
  handlers registered for it. The protocol interface is the list head (two
  pointers, forward and back); the first driver that finds no registry
  creates an empty one and installs it.
**/
#ifndef PLATFORM_PROTOCOL_PLATFORM_CHECKPOINT_REGISTRY_H_
#define PLATFORM_PROTOCOL_PLATFORM_CHECKPOINT_REGISTRY_H_

#include <Uefi/UefiBaseType.h>

#define PLATFORM_CHECKPOINT_REGISTRY_PROTOCOL_GUID                                                                     \
  {                                                                                                                    \
    0xf4540d21, 0x18c6, 0x4e74, {                                                                                      \
      0xbc, 0x2d, 0x3c, 0x6f, 0xa0, 0x8d, 0x8b, 0xc6                                                                   \
    }                                                                                                                  \
  }

/// The registry head: the list of checkpoint records.
typedef LIST_ENTRY PLATFORM_CHECKPOINT_REGISTRY_PROTOCOL;

static_assert(sizeof(PLATFORM_CHECKPOINT_REGISTRY_PROTOCOL) == 16, "checkpoint registry head");

extern EFI_GUID gPlatformCheckpointRegistryProtocolGuid;

#endif
