/** @file
  Test-only protocol of the ImageCheckProbeDxe driver: the engine's image
  checks and the state they fill, as linked into a driver image, so host
  tests drive them against the reference firmware.
**/
#ifndef TESTS_IMAGE_CHECK_PROBE_H_
#define TESTS_IMAGE_CHECK_PROBE_H_

#include <Uefi.h>
#include <FlashEngineGlobal.h>
#include <Qelsa.h>
#include "IniSettings.h"
#include "NewRomCheck.h"
#include "PltCheckBrick/PltCheck.h"
#include "RomMap.h"

// clang-format off
#define IMAGE_CHECK_PROBE_PROTOCOL_GUID \
  { 0x2f6c1e93, 0x7b40, 0x4d5a, { 0x9e, 0x13, 0x58, 0xa2, 0xc7, 0x0b, 0x64, 0xd1 } }

#define IMAGE_CHECK_PROBE_FUNCTIONS(X) \
  X(QelsaInit) X(SetDefaultSettings) X(LoadFlashBlockTable) X(SMI_SpecificCheckByBios) \
  X(VersionCmp) X(NewROMFileCheck) X(IsBiosOnlyImg) X(LoadFileEx)
// clang-format on

#define IMAGE_CHECK_PROBE_MEMBER(Name) decltype(&::Name) Name;

typedef struct {
  WFLASH_GLOBAL *Global;
  WFLASH_ROM_STATE *Rom;
  IMAGE_KIND_STATE *Kind;
  IMAGE_CHECK_CONTEXT *Context;
  IMAGE_CHECK_PROBE_FUNCTIONS(IMAGE_CHECK_PROBE_MEMBER)
} IMAGE_CHECK_PROBE_PROTOCOL;

#endif
