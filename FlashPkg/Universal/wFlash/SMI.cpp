/** @file
  Tool-level firmware wrappers. Only the hook point is present so far; it
  reaches the firmware once the Qelsa call layer is in place.
**/
#include <Uefi.h>
#include "wFlash.h"

BOOLEAN EFIAPI SMI_ApHookPoint(IN UINT8 Point) {
  (VOID) Point;
  return TRUE;
}
