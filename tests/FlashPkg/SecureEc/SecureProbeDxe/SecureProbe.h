/** @file
  Test-only protocol of the SecureProbeDxe driver: the secure flash's
  transports and the in-memory secure update as linked into a driver image,
  so host tests call them against the firmware model.
**/
#ifndef TESTS_SECURE_PROBE_H_
#define TESTS_SECURE_PROBE_H_

#include <Uefi.h>
#include <FlashEngineGlobal.h>
#include <Qelsa.h>
#include "IniSettings.h"
#include "SMIWrappers.h"
#include "SecureFlash.h"
#include "SecureUpdate.h"
#include "UpdatePrep.h"

// clang-format off
#define SECURE_PROBE_PROTOCOL_GUID \
  { 0x7c3e91d4, 0x52a8, 0x4b6f, { 0x9d, 0x13, 0x2e, 0x84, 0xa1, 0x5b, 0xc7, 0x60 } }

#define SECURE_PROBE_FUNCTIONS(X) \
  X(QelsaInit) X(SetDefaultSettings) X(InitGetPlatformInfo) X(FuncSecureCapsuleFlash) X(FuncSecureCapsuleFlashFor83h) \
  X(IsSecurePlatformCheck) X(SMI_FactoryCopyRestore) X(RunSecureUpdate) X(WriteVarnCommandToVariable) \
  X(GetVarnCommandFromVariable) X(ResetIniSettings)
// clang-format on

#define SECURE_PROBE_MEMBER(Name) decltype(&::Name) Name;

typedef struct {
  WFLASH_GLOBAL *Global;
  WFLASH_UPDATE_PREP *Prep;
  SECURE_PROBE_FUNCTIONS(SECURE_PROBE_MEMBER)
} SECURE_PROBE_PROTOCOL;

#endif
