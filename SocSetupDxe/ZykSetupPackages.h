/** @file
  The setup page's HII packages, in the form HiiAddPackages takes them: each
  array starts with its own length (4 bytes, counted) followed by packages.
**/
#ifndef ZYK_SETUP_PACKAGES_H_
#define ZYK_SETUP_PACKAGES_H_

#include <Uefi.h>

/// The form package.
extern CONST UINT8 *CONST KvoZykFormBin;
/// The en-US string package and the fr-FR, zh-TW and ja-JP language-name packages.
extern CONST UINT8 *CONST ZykSetupLibInstanceStrings;

#endif
