/** @file
  The in-memory secure update. Placeholder until the secure flash lands.
**/
#include "SecureUpdate.h"

#include "ShellUpdate.h"

BOOLEAN EFIAPI RunSecureUpdate(IN CONST UINT8 *Image, IN UINT32 Size, IN CONST UINT8 *EcImage OPTIONAL,
                               IN UINT32 EcSize) {
  (void)Image;
  (void)Size;
  (void)EcImage;
  (void)EcSize;
  return NotAvailableYet(u"Secure flash");
}
