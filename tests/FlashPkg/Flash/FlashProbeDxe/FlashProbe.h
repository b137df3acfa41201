/** @file
  Test-only protocol of the FlashProbeDxe driver: the engine's ROM map,
  write and completion operations and their state, as linked into a driver
  image, so host tests drive them against the firmware model.
**/
#ifndef TESTS_FLASH_PROBE_H_
#define TESTS_FLASH_PROBE_H_

#include <Uefi.h>
#include <FlashEngineGlobal.h>
#include <Qelsa.h>
#include "Completion.h"
#include "FlashVariables.h"
#include "IniSettings.h"
#include "NormalFlash.h"
#include "RomMap.h"
#include "SingleRegion.h"
#include "UpdatePrep.h"
#include "wFlash.h"

// clang-format off
#define FLASH_PROBE_PROTOCOL_GUID \
  { 0x8d2b7f41, 0x3a6c, 0x4e19, { 0xb5, 0x0e, 0x72, 0x9c, 0x14, 0xd3, 0x6a, 0x05 } }

#define FLASH_PROBE_FUNCTIONS(X) \
  X(QelsaInit) X(QelsaRelease) X(SetDefaultSettings) X(LoadFlashBlockTable) X(SMI_GetPlatformRomMap) \
  X(LoadBvdtRomMap) X(GetPlatformRomMapBvdt) X(SMI_GetWholeRomMap) X(SMI_GetExternalRomMap) X(DumpExternalRomMap) \
  X(GetProtectRegionInfoForSecureBootFeature) X(GetSecureDataMap) X(ProcessSecureDataBlock) X(MarkReservedBlock) X(MarkAllBlocks) \
  X(ReProcessBlock) X(SMI_ReadRom) X(SMI_WriteRom) X(SMI_ApHookPoint) X(RunNormalFlash) X(RunNewNormalFlash) \
  X(SMI_FlashComplete) X(SMI_OemOdmCustom2) X(CompletionAction) X(ArmWakeAlarm) X(ShowFinalizingMessages) \
  X(ShellFlashMain) X(InitialSmi) X(UpdataSpecificProtectBlockByBuffer) \
  X(SetIniOverrideVariable) X(LoadOptionFromVariable) X(ClearIniInVariable) X(CheckLoadOption)
// clang-format on

#define FLASH_PROBE_MEMBER(Name) decltype(&::Name) Name;

typedef struct {
  WFLASH_GLOBAL *Global;
  WFLASH_ROM_STATE *Rom;
  WFLASH_COMPLETION *Completion;
  FLASH_PROBE_FUNCTIONS(FLASH_PROBE_MEMBER)
} FLASH_PROBE_PROTOCOL;

#endif
