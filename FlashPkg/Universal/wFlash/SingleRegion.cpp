/** @file
  Single-region updates. Placeholder until the 32h updates land: the package
  items are not run yet, and a buffer update writes nothing.
**/
#include "SingleRegion.h"

VOID EFIAPI RunSingleRegionUpdates(VOID) {}

BOOLEAN EFIAPI UpdataSpecificProtectBlockByBuffer(IN UINT8 Type, IN CONST UINT8 *Data, IN UINT32 Length) {
  (void)Type;
  (void)Data;
  (void)Length;
  return FALSE;
}
