/** @file
  Single-region updates through the firmware: the native ME (function 32h
  family) and the ISH and PDT regions, and one protected region type
  written from a buffer.
**/
#ifndef FLASHPKG_WFLASH_SINGLE_REGION_H_
#define FLASHPKG_WFLASH_SINGLE_REGION_H_

#include <Uefi.h>
#include <FlashEngineGlobal.h>

/** Update types of a function-32h image. **/
#define QELSA32H_TYPE_ISH 4
#define QELSA32H_TYPE_PDT 5

/// Images of at most this size count as done after their third poll at 0 %.
#define QELSA32H_SMALL_IMAGE 0x20000u
/// An extra ME parameter item is passed only when it is longer than this.
#define QELSA32H_EXTRA_MIN 15u

/** "ISH", "PDT" or "Unknown". **/
CONST CHAR16 *EFIAPI Qelsa32hTypeName(IN UINT8 Type);

/** Hand the native ME image (and the extra parameters when given) to the firmware and poll it to 100 %. **/
BOOLEAN EFIAPI UpdateNativeMe(IN CONST UINT8 *Image, IN UINT32 Length, IN CONST UINT8 *Extra OPTIONAL,
                              IN UINT32 ExtraLength);

/** Hand a region image of Type to the firmware and poll it to 100 % (small images: three polls at 0 % do). **/
BOOLEAN EFIAPI UpdateCommonQelsa32h(IN CONST UINT8 *Image, IN UINT32 Length, IN UINT8 Type);

/** Update the native ME from Me (Extra passed when longer than 15 bytes); nothing for an empty item. **/
VOID EFIAPI RunNativeMeFlash(IN CONST WFLASH_EMBEDDED_BLOCK *Me, IN CONST WFLASH_EMBEDDED_BLOCK *Extra);

/** Update the region of Type from Item; nothing for an empty item. **/
VOID EFIAPI RunCommonQelsa32hFlash(IN CONST WFLASH_EMBEDDED_BLOCK *Item, IN UINT8 Type);

/** Native ME, then ISH (type 4), then PDT (type 5) from the resource package; results are only printed. **/
VOID EFIAPI RunSingleRegionUpdates(VOID);

/** Place Data into every protected region of Type and write those blocks; FALSE when it does not fit or fails. **/
BOOLEAN EFIAPI UpdataSpecificProtectBlockByBuffer(IN UINT8 Type, IN CONST UINT8 *Data, IN UINT32 Length);

#endif
