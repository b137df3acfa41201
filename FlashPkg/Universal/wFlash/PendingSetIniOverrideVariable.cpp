/** @file
  Placeholder of the settings kept for the firmware-side update until the
  settings variables land: nothing is stored, which the hand-over does not
  count as a failure.
**/
#include "SecureFlash.h"

BOOLEAN EFIAPI SetIniOverrideVariable(VOID) {
  return TRUE;
}
