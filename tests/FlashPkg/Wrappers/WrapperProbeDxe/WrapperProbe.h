/** @file
  Test-only protocol of the WrapperProbeDxe driver: the engine's tool-level
  firmware wrappers and their state, as linked into a driver image, so host
  tests call them against the firmware model.
**/
#ifndef TESTS_WRAPPER_PROBE_H_
#define TESTS_WRAPPER_PROBE_H_

#include <Uefi.h>
#include <FlashEngineGlobal.h>
#include <Qelsa.h>
#include "IniSettings.h"
#include "RomMap.h"
#include "SMIWrappers.h"

// clang-format off
#define WRAPPER_PROBE_PROTOCOL_GUID \
  { 0x5e61c2a7, 0x0b94, 0x4d3f, { 0x8a, 0x21, 0x6c, 0xd0, 0x3f, 0x97, 0xe4, 0x12 } }

#define WRAPPER_PROBE_FUNCTIONS(X) \
  X(QelsaInit) X(SetDefaultSettings) X(LoadFlashBlockTable) X(SMI_GetPlatformRomMap) \
  X(SMI_GetFlashPartInfo) X(SMI_SkipModelCheckVerify) X(IsPfatSupport) X(SMI_PfatDataComm) X(SMI_OemExtraDataComm) \
  X(SMI_OemExtraDataWrite) X(SMI_OemSecureFlash) X(IsOemSecurePlatformCheck) X(SMI_GetOem1InformationExtending) \
  X(SMI_GetCurrentPlatformRecord) X(InitGetPlatformInfo) X(SMI_CheckCondData) X(FuncSendQelsa32h) X(SMI_QueryUpdatePercentage) \
  X(SMI_GetLastErrorText) X(SMI_IsSupport)
// clang-format on

#define WRAPPER_PROBE_MEMBER(Name) decltype(&::Name) Name;

typedef struct {
  WFLASH_GLOBAL *Global;
  WFLASH_ROM_STATE *Rom;
  WRAPPER_PROBE_FUNCTIONS(WRAPPER_PROBE_MEMBER)
} WRAPPER_PROBE_PROTOCOL;

#endif
