/** @file
  The end of a flash run: follow-up updates, the OEM/ODM notification, the
  flash complete call that asks the firmware to reboot, shut down or return,
  the wake alarm and the finalizing messages.
**/
#ifndef FLASHPKG_WFLASH_COMPLETION_H_
#define FLASHPKG_WFLASH_COMPLETION_H_

#include <Uefi.h>

#define COMPLETE_ACTION_NONE 0
#define COMPLETE_ACTION_SHUTDOWN 1
#define COMPLETE_ACTION_REBOOT 2

#define COMPLETE_HINT_NONE 0
#define COMPLETE_HINT_ALL 1
#define COMPLETE_HINT_SPECIAL 2

#define COMPLETE_RECORD_SIZE 13u

#pragma pack(push, 1)
/// Handed to the firmware with the flash complete call.
typedef struct {
  CHAR8 Signature[8]; ///< "$FINISHI"
  UINT32 Size;        ///< 13
  UINT8 Hint;         ///< COMPLETE_HINT_*
} FlashCompleteRecord;
#pragma pack(pop)
static_assert(sizeof(FlashCompleteRecord) == COMPLETE_RECORD_SIZE, "completion record is 13 bytes");
static_assert(OFFSET_OF(FlashCompleteRecord, Hint) == 12, "hint at 12");

/// The action and hint of the last SMI_FlashComplete, for callers that report them.
typedef struct {
  UINT8 Action;
  UINT8 ClearCmos;
  FlashCompleteRecord Record;
} WFLASH_COMPLETION;

extern WFLASH_COMPLETION gCompletion;

BOOLEAN EFIAPI FunctionsAfterFlash(VOID);
BOOLEAN EFIAPI SMI_OemOdmCustom2(IN UINT8 Phase, IN UINT8 Result);
BOOLEAN EFIAPI SMI_FlashComplete(IN UINT8 Abort);
BOOLEAN EFIAPI ArmWakeAlarm(IN UINT32 Seconds);
VOID EFIAPI ShowFinalizingMessages(VOID);

/**
  The action code SMI_FlashComplete passes for an abort flag and the
  settings in force (no firmware call).
**/
UINT8 EFIAPI CompletionAction(IN UINT8 Abort);

#endif
