/** @file
  Debug mask protocol: a module's debug print level, read and changed from
  outside the module. The "EFIDebug" variable of the generic variable GUID
  holds the level a module starts with.
**/
#ifndef PLATFORM_PROTOCOL_DEBUG_MASK_H_
#define PLATFORM_PROTOCOL_DEBUG_MASK_H_

#include <Uefi.h>

/* Brace-initializer for an EFI_GUID; identifies the protocol an instance is installed under. */
#define EFI_DEBUG_MASK_PROTOCOL_GUID                                                                                   \
  {                                                                                                                    \
    0x4c8a2451, 0xc207, 0x405b, {                                                                                      \
      0x96, 0x94, 0x99, 0xea, 0x13, 0x25, 0x13, 0x41                                                                   \
    }                                                                                                                  \
  }

/* Vendor GUID of the EFIDebug variable. */
#define EFI_GENERIC_VARIABLE_GUID                                                                                      \
  {                                                                                                                    \
    0x59d1c24f, 0x50f1, 0x401a, {                                                                                      \
      0xb1, 0x01, 0xf3, 0x3e, 0x0d, 0xae, 0xd4, 0x43                                                                   \
    }                                                                                                                  \
  }

/* A CHAR16 literal, the form the variable services take for names. */
#define DEBUG_MASK_VARIABLE_NAME u"EFIDebug"
/* Value placed in Revision. */
#define EFI_DEBUG_MASK_REVISION 0x00010000

typedef struct _EFI_DEBUG_MASK_PROTOCOL EFI_DEBUG_MASK_PROTOCOL;

/* The current level is written through CurrentDebugMask, which must point at writable storage. */
typedef EFI_STATUS(EFIAPI *EFI_GET_DEBUG_MASK)(IN EFI_DEBUG_MASK_PROTOCOL *This, IN OUT UINTN *CurrentDebugMask);
/* Replaces the level; prints after the call are filtered by NewDebugMask. */
typedef EFI_STATUS(EFIAPI *EFI_SET_DEBUG_MASK)(IN EFI_DEBUG_MASK_PROTOCOL *This, IN UINTN NewDebugMask);

struct _EFI_DEBUG_MASK_PROTOCOL {
  /* Fixed at eight bytes, so GetDebugMask and SetDebugMask land at offsets 8 and 16 whatever the
     pointer size. */
  INT64 Revision;
  EFI_GET_DEBUG_MASK GetDebugMask;
  EFI_SET_DEBUG_MASK SetDebugMask;
};
/* 8 for Revision plus two 8-byte pointers gives 24, so the build fails where pointers are four
   bytes. */
static_assert(sizeof(EFI_DEBUG_MASK_PROTOCOL) == 24, "debug mask protocol layout");

extern EFI_GUID gEfiDebugMaskProtocolGuid;
/* Paired with DEBUG_MASK_VARIABLE_NAME when reading the starting level. */
extern EFI_GUID gEfiGenericVariableGuid;

#endif
