/*
 * Records every console, log, key and firmware call the image checks make into the one Record
 * returned by record(), and answers from what a test scripted there. Log and trace calls append
 * lines to traces, and message calls append to messages. Firmware calls keep a copy of their
 * request before consulting a status field or callback. ROM reads and the whole-map call place the
 * scripted flash so that it ends at 4 GiB.
 */
#include "ImageCheckDouble.h"

#include <FlashEngineGlobal.h>
#include <Library/PrintLib.h>
#include <QelsaFunctions.h>
#include "EcUpdate.h"
#include "NormalFlash.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "UpdatePrep.h"
#include "wFlashConsole.h"

#include <Host/VpHostBridge.h>

#include <algorithm>
#include <cstring>

WFLASH_GLOBAL gFlash;
WFLASH_ROM_STATE gRom;
WFLASH_UPDATE_PREP gUpdatePrep;
// Library instances that reach hardware are linked but never called here.
CONST VP_HOST_BRIDGE *gVpHostBridge = NULL;

namespace imagecheck::test {

// Function-local static, so every caller shares one Record for the whole process, reset only by
// Record::clear.
Record &record() {
  static Record instance;
  return instance;
}

// True if any trace line contains text as a substring, so tests can match a failure reason without
// its prefix.
bool Record::traced(const std::string &text) const {
  return std::any_of(traces.begin(), traces.end(),
                     [&](const std::string &line) { return line.find(text) != std::string::npos; });
}

namespace {
// sizeof gives the byte count UnicodeVSPrint expects; each CHAR16 is then cast to char, keeping
// only its low byte.
std::string format(const CHAR16 *Format, VA_LIST Marker) {
  CHAR16 buffer[2048];
  UnicodeVSPrint(buffer, sizeof(buffer), Format, Marker);
  std::string text;
  for (const CHAR16 *c = buffer; *c != 0; c++)
    text.push_back(static_cast<char>(*c));
  return text;
}
} // namespace

} // namespace imagecheck::test

using imagecheck::test::record;

VOID EFIAPI WriteLog(IN UINT8, IN CONST CHAR16 *Format, ...) {
  VA_LIST marker;
  VA_START(marker, Format);
  record().traces.push_back(imagecheck::test::format(Format, marker));
  VA_END(marker);
}

VOID EFIAPI ShowMessage(IN CONST CHAR16 *Format, ...) {
  VA_LIST marker;
  VA_START(marker, Format);
  record().messages += imagecheck::test::format(Format, marker);
  VA_END(marker);
}

VOID EFIAPI ShowRefusal(IN CONST CHAR16 *Format, ...) {
  VA_LIST marker;
  VA_START(marker, Format);
  record().messages += imagecheck::test::format(Format, marker);
  VA_END(marker);
}

VOID EFIAPI TraceEnter(IN CONST CHAR8 *Message, IN CONST CHAR8 *, IN UINTN, IN CONST CHAR8 *) {
  record().traces.push_back(std::string("enter ") + Message);
}

VOID EFIAPI TraceLeave(IN CONST CHAR8 *Message, IN CONST CHAR8 *, IN UINTN, IN CONST CHAR8 *) {
  record().traces.push_back(std::string("leave ") + Message);
}

// When no key is queued a space is returned, so a prompt never waits; keyWaits counts every call.
EFI_INPUT_KEY EFIAPI WaitForKey(VOID) {
  record().keyWaits++;
  EFI_INPUT_KEY key{0, u' '};
  if (!record().keys.empty()) {
    key.UnicodeChar = record().keys.front();
    record().keys.pop_front();
  }
  return key;
}

// A nonzero status45 leaves the structure untouched. Otherwise reply45 is copied over its start,
// up to the shorter length, so a 4-byte reply changes only the first 4 bytes of a 16-byte request.
UINT32 EFIAPI Z4KCheckConditionalData(IN OUT UINT8 *Structure, IN UINT32 Size) {
  record().requests45.emplace_back(Structure, Structure + Size);
  if (record().status45 != 0)
    return record().status45;
  std::memcpy(Structure, record().reply45.data(), std::min<size_t>(Size, record().reply45.size()));
  return 0;
}

// Without an answer4D callback it returns 0xEF and leaves Length, NextAddress and Permission as
// they were.
UINT32 EFIAPI Z4KPassingImageSpecificCheck(IN CONST UINT8 *Block, IN OUT UINT32 *Length, OUT UINT32 *NextAddress,
                                           OUT UINT32 *Permission) {
  std::span<const uint8_t> sent(Block, *Length);
  record().blocks4D.emplace_back(sent.begin(), sent.end());
  if (!record().answer4D)
    return 0xEF;
  imagecheck::test::Answer4D answer = record().answer4D(sent);
  *Length = answer.nextLength;
  *NextAddress = answer.address;
  *Permission = answer.permission;
  return answer.status;
}

// A null Image gives an empty input, which the region tests read as no image list; otherwise at
// most ROM_MAP_EXTERNAL_INPUT_SIZE bytes are passed on.
BOOLEAN EFIAPI SMI_GetExternalRomMap(IN CONST UINT8 *Image OPTIONAL, IN UINT32 Length) {
  std::span<const uint8_t> input;
  if (Image != nullptr)
    input = std::span<const uint8_t>(Image, std::min<UINT32>(Length, ROM_MAP_EXTERNAL_INPUT_SIZE));
  record().inputs17.emplace_back(input.begin(), input.end());
  return record().regionMaps && record().regionMaps(input);
}

VOID EFIAPI MarkAllBlocks(IN UINT8 Value) {
  for (UINT32 Index = 0; Index < gRom.Blocks.Count; Index++)
    gRom.Blocks.Blocks[Index].Reserved = Value;
}

// Start is rounded down to each block's size and End is inclusive: with 0x1000 blocks, Start
// 0x1800 and End 0x2000 mark the blocks at 0x1000 and 0x2000.
VOID EFIAPI MarkBlockRange(IN UINT32 Start, IN UINT32 End, IN UINT8 Value) {
  for (UINT32 Index = 0; Index < gRom.Blocks.Count; Index++) {
    FlashBlock &block = gRom.Blocks.Blocks[Index];
    if (block.Address >= Start / block.Size * block.Size && block.Address <= End)
      block.Reserved = Value;
  }
}

BOOLEAN EFIAPI SMI_GetWholeRomMap(OUT WholeRomMapEntry *Entries, IN UINT32 Count) {
  if (!record().wholeMap)
    return FALSE;
  // With a 0x40000-byte flash the base is 0xFFFC0000, so an area at 0xFFFE0000 gets offset
  // 0x20000; the end address is inclusive.
  UINT32 base = static_cast<UINT32>(0x100000000ull - record().flash.size());
  for (UINT32 i = 0; i < Count && i < record().wholeMap->size(); ++i) {
    const imagecheck::test::WholeArea &area = (*record().wholeMap)[i];
    Entries[i] = {area.type, area.start - base, area.size, area.start, area.start + area.size - 1, area.attributes};
  }
  return TRUE;
}

BOOLEAN EFIAPI SMI_ApHookPoint(IN UINT8 Point) {
  record().hookPoints.push_back(Point);
  return TRUE;
}

// 64-bit arithmetic keeps Address plus Size from wrapping; a read starting below the base or
// running past 4 GiB returns 0x2A after being recorded.
UINT8 EFIAPI SMI_ReadRom(IN UINT32 Address, IN UINT32 Size, OUT UINT8 *Buffer) {
  record().reads.emplace_back(Address, Size);
  const std::vector<uint8_t> &flash = record().flash;
  uint64_t base = 0x100000000ull - flash.size();
  if (Address < base || Address - base + uint64_t{Size} > flash.size())
    return 0x2A;
  std::memcpy(Buffer, flash.data() + (Address - base), Size);
  return 0;
}

BOOLEAN EFIAPI IsPfatSupport(VOID) {
  return record().pfatPlatform;
}

// The firmware takes any EC image here; the EC part query has its own tests.
INT32 EFIAPI SMI_EcIsSupport(IN UINT32 EcSize) {
  return static_cast<INT32>(EcSize);
}
