/** @file
  The assertion report: a code on the diagnostic ports, and under no
  platform simulator a boot that stops there, showing the code for ever.
**/
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/TimerLib.h>

#include "SocSetupDxe.h"

#define ZYK_ASSERT_MARK_PORT 0xE0
#define ZYK_ASSERT_CODE_PORT 0x80
#define ZYK_ASSERT_MARK 0xDEAD
#define ZYK_SIMULATOR_LEAF 0xBACCD00Bu
#define ZYK_SIMULATOR_QUERY 2
#define ZYK_ASSERT_SHOW_MICROSECONDS 2500000
#define ZYK_ASSERT_SHOW_REPEAT 6

STATIC UINT64 ZykRotateLeft64(IN UINT64 Value, IN UINT32 Count) {
  return (Value << Count) | (Value >> (64 - Count));
}

/** A platform simulator answers its own CPUID leaf; real processors leave it empty. **/
STATIC BOOLEAN ZykSimulatorPresent(VOID) {
  UINT32 Eax;
  UINT32 Ebx;
  UINT32 Ecx;
  UINT32 Edx;

  AsmCpuidEx(ZYK_SIMULATOR_LEAF, ZYK_SIMULATOR_QUERY, &Eax, &Ebx, &Ecx, &Edx);
  return (Eax | Ebx | Ecx | Edx) != 0;
}

VOID ZykAssertionReport(IN UINT32 Code) {
  UINT64 Word;

  IoWrite16(ZYK_ASSERT_MARK_PORT, ZYK_ASSERT_MARK);
  IoWrite32(ZYK_ASSERT_CODE_PORT, Code);
  if (ZykSimulatorPresent()) {
    return;
  }
  Word = (0xFFFFDEAD00000000ull | Code) << 16;
  for (;;) {
    Word = ZykRotateLeft64(Word, 8);
    for (UINTN Index = 0; Index < ZYK_ASSERT_SHOW_REPEAT; Index++) {
      IoWrite32(ZYK_ASSERT_CODE_PORT, (UINT32)Word);
      MicroSecondDelay(ZYK_ASSERT_SHOW_MICROSECONDS);
    }
    Word = ZykRotateLeft64(Word, 16);
  }
}
