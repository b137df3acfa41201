/** @file
  Debug trace of the runtime library: an on/off switch, a level and category
  mask, and the "[File:Line] Function() " lines of the traced operations.
**/
#include <Uefi.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Z4KPrint.h>
#include <Z4KTime.h>

namespace {

// Master switch, checked first by Z4KDebugTrace. Z4KSetDebugLevel turns it off whenever the mask
// ends up 0, so a new level needs Z4KEnableDebug(TRUE) again.
BOOLEAN mDebugEnabled = FALSE;
UINT32 mDebugMask = 0;

constexpr UINT32 kLevelLimit = 15;
constexpr UINTN kBaseNameChars = 64;

// Reads the mask as 0 while tracing is off, so level and timestamp checks fail without losing the
// stored mask.
UINT32 EffectiveMask() {
  return mDebugEnabled ? mDebugMask : 0;
}

} // namespace

VOID EFIAPI Z4KEnableDebug(IN BOOLEAN Enable) {
  mDebugEnabled = Enable ? TRUE : FALSE;
}

BOOLEAN EFIAPI Z4KDebugEnabled(VOID) {
  return mDebugEnabled;
}

UINT32 EFIAPI Z4KDebugMask(VOID) {
  return mDebugMask;
}

// 0 clears everything. A positive value replaces the stored level only when its level bits are
// nonzero, and adds its category bits only when it exceeds kLevelLimit; other categories stay set.
VOID EFIAPI Z4KSetDebugLevel(IN INT32 Level) {
  if (Level == 0) {
    mDebugMask = 0;
  } else if (Level > 0) {
    if (((UINT32)Level & Z4K_DEBUG_LEVEL_MASK) != 0) {
      mDebugMask = (mDebugMask & ~Z4K_DEBUG_LEVEL_MASK) | ((UINT32)Level & Z4K_DEBUG_LEVEL_MASK);
    }
    if ((UINT32)Level > kLevelLimit) {
      mDebugMask |= (UINT32)Level & ~Z4K_DEBUG_LEVEL_MASK;
    }
  } else {
    // -N removes category N: the mask keeps every bit except those of N.
    mDebugMask &= (UINT32)(Level & ~(INT32)Z4K_DEBUG_LEVEL_MASK) - 1u;
  }
  if (mDebugMask == 0) {
    mDebugEnabled = FALSE;
  }
}

// Both tests must pass. The stored level must reach the requested one, and level 0 always passes.
// A Level above kLevelLimit must also share a category bit with the mask.
BOOLEAN EFIAPI Z4KDebugLevelEnabled(IN UINT32 Level) {
  UINT32 Mask = EffectiveMask();
  UINT32 Wanted = Level & Z4K_DEBUG_LEVEL_MASK;
  BOOLEAN LevelPasses = Wanted == 0 || (Mask & Z4K_DEBUG_LEVEL_MASK) >= Wanted;
  BOOLEAN CategoryPasses = Level <= kLevelLimit || (Mask & Level & ~Z4K_DEBUG_LEVEL_MASK) != 0;
  return LevelPasses && CategoryPasses;
}

// Prints nothing unless the timestamp category is set. The clock time is converted to epoch
// seconds and back in its own zone, and any failure skips the stamp.
VOID EFIAPI Z4KDebugTimeStamp(VOID) {
  EFI_TIME Now;
  EFI_TIME Local;
  UINT64 Seconds;

  if ((EffectiveMask() & Z4K_DEBUG_CATEGORY_TIMESTAMP) == 0 || gRT == NULL) {
    return;
  }
  if (EFI_ERROR(gRT->GetTime(&Now, NULL)) || !Z4KEfiTimeToEpoch(&Now, &Seconds)) {
    return;
  }
  Z4KEpochToEfiTime(Seconds, &Now, &Local);
  Z4KPrintf("[%02d:%02d:%02d] ", Local.Hour, Local.Minute, Local.Second);
}

// Keeps the text after the last '/' or '\' up to its last '.', cut to Size - 1 characters:
// "src/a.b/Foo.cpp" gives "Foo", "x.y.z" gives "x.y", and ".rc" gives an empty name.
VOID EFIAPI Z4KSourceBaseName(IN CONST CHAR8 *Path, OUT CHAR8 *Name, IN UINTN Size) {
  UINTN Start = 0;
  UINTN End = 0;
  UINTN Index;

  if (Name == NULL || Size == 0) {
    return;
  }
  Name[0] = 0;
  if (Path == NULL) {
    return;
  }
  for (Index = 0; Path[Index] != 0; Index++) {
    if (Path[Index] == '\\' || Path[Index] == '/') {
      Start = Index + 1;
    }
  }
  End = Index;
  for (Index = End; Index > Start; Index--) {
    if (Path[Index - 1] == '.') {
      End = Index - 1;
      break;
    }
  }
  UINTN Out = 0;
  for (Index = Start; Index < End && Out + 1 < Size; Index++) {
    Name[Out++] = Path[Index];
  }
  Name[Out] = 0;
}

VOID EFIAPI Z4KDebugTrace(IN UINT32 Level, IN CONST CHAR8 *File, IN UINTN Line, IN CONST CHAR8 *Function,
                          IN CONST CHAR8 *Format, ...) {
  CHAR8 Name[kBaseNameChars];
  VA_LIST Marker;

  if (!mDebugEnabled || !Z4KDebugLevelEnabled(Level)) {
    return;
  }
  Z4KDebugTimeStamp();
  Z4KSourceBaseName(File, Name, sizeof(Name));
  Z4KPrintf("[%s:%d] %s() ", Name, (UINT32)Line, Function);
  VA_START(Marker, Format);
  Z4KVPrintf(Format, Marker);
  VA_END(Marker);
}
