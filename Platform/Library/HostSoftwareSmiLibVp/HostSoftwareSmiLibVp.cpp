/** @file
  Host target: a software SMI hands the six registers to the virtual
  platform's SMI dispatcher, which lets the firmware model rewrite them.
**/
#include <Library/SoftwareSmiLib.h>
#include "HostBridgeAccess.h"

VOID EFIAPI SoftwareSmiTrigger(IN UINT16 Port, IN OUT UINT32 Registers[SmiRegCount]) {
  VP_BRIDGE_CALL(SoftwareSmi, Port, Registers);
}
