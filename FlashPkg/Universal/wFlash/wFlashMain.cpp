/** @file
  The engine's shell main flow; the unattended one is UefiFlashMain.cpp.
**/
#include <Uefi.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiLib.h>
#include "IniSettings.h"
#include "RomMap.h"
#include "ShellFlashFlow.h"
#include "wFlash.h"
#include "wFlashConsole.h"

BOOLEAN EFIAPI ShellFlashMain(VOID) {
  return RunShellFlash();
}
