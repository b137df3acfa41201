/** @file
  Protocol of the engine probe test driver.
**/
#ifndef TESTS_ENGINE_PROBE_H_
#define TESTS_ENGINE_PROBE_H_

#include <Uefi.h>
#include <FlashEngineGlobal.h>

/* Names ENGINE_PROBE_PROTOCOL; whoever publishes the table and whoever looks it up must use these
   same bytes. */
#define ENGINE_PROBE_PROTOCOL_GUID                                                                                     \
  {                                                                                                                    \
    0x6c1d6e0e, 0x2f7b, 0x4a55, {                                                                                      \
      0x9a, 0x3e, 0x11, 0x52, 0x7c, 0x0d, 0x8e, 0x41                                                                   \
    }                                                                                                                  \
  }

/* Every member except Global is an EFIAPI function pointer, so callers must use that calling
   convention. The layout has no revision field, so reordering the members breaks any binary built
   against the old order. */
typedef struct {
  WFLASH_GLOBAL *Global;
  VOID(EFIAPI *StartBlockProgress)(IN UINT32 Base, IN UINT32 Total);
  VOID(EFIAPI *ShowBlockProgress)(IN UINT32 Address, IN UINT32 Size);
  VOID(EFIAPI *ShowTextProgress)(IN UINT32 Address, IN UINT32 Size);
  BOOLEAN(EFIAPI *CheckPowerStatus)(IN UINT32 PowerStatus);
  VOID(EFIAPI *ShowVersionBanner)(IN BOOLEAN Extended);
  VOID(EFIAPI *ShowPowerWarningBanner)(VOID);
  /* Variadic with a CHAR16 format, so the trailing arguments must match its specifiers; nothing
     checks their types. */
  VOID(EFIAPI *ShowMessage)(IN CONST CHAR16 *Format, ...);
} ENGINE_PROBE_PROTOCOL;

#endif
