/** @file
  Single-region updates through the firmware: the native ME (function 32h
  family) and the ISH and PDT regions, and one protected region type
  written from a buffer.
**/
#ifndef FLASHPKG_WFLASH_SINGLE_REGION_H_
#define FLASHPKG_WFLASH_SINGLE_REGION_H_

#include <Uefi.h>

/** Update types of a function-32h image. **/
#define QELSA32H_TYPE_ISH 4
#define QELSA32H_TYPE_PDT 5

/** Native ME, then ISH (type 4), then PDT (type 5) from the resource package; results are only printed. **/
VOID EFIAPI RunSingleRegionUpdates(VOID);

/** Place Data into every protected region of Type and write those blocks; FALSE when it does not fit or fails. **/
BOOLEAN EFIAPI UpdataSpecificProtectBlockByBuffer(IN UINT8 Type, IN CONST UINT8 *Data, IN UINT32 Length);

#endif
