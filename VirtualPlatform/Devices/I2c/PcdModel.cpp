/*
 * Serves the PCD protocol from devices of whichever machine is current at call time. A PcdEntry
 * for the token wins, then the first PcdSource that serves it. Installing any PcdEntry installs
 * the shared static protocol table once, and later installs find it already there. Getters return
 * 0 for tokens nobody serves, and the pointer, callback and enumeration calls report
 * EFI_UNSUPPORTED.
 */
#include "VirtualPlatform/Devices/I2c/PcdModel.h"

#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/Guid.h"

namespace vp {

namespace {

const EFI_GUID pcdGuid = EFI_PCD_PROTOCOL_GUID;

PcdEntry *find(const EFI_GUID *space, UINTN token) {
  // No current machine or no token space GUID means no match.
  Machine *machine = Machine::currentOrNull();
  if (machine == nullptr || space == nullptr) {
    return nullptr;
  }
  for (auto *entry : machine->findDevices<PcdEntry>()) {
    if (entry->config().token == token && sameGuid(entry->config().tokenSpace, *space)) {
      return entry;
    }
  }
  return nullptr;
}

/// A token a device serves in place of a [pcd] section.
uint64_t *sourced(const EFI_GUID *space, UINTN token, unsigned &size) {
  Machine *machine = Machine::currentOrNull();
  if (machine == nullptr || space == nullptr) {
    return nullptr;
  }
  for (auto *source : machine->findDevices<PcdSource>()) {
    // The first source in machine order that serves the token also reports the token's size
    // through size.
    if (auto *value = source->pcdToken(*space, token, size)) {
      return value;
    }
  }
  return nullptr;
}

// An unknown token reads as 0, as a build without it would.
uint64_t get(const EFI_GUID *space, UINTN token) {
  PcdEntry *entry = find(space, token);
  if (entry == nullptr) {
    unsigned size = 0;
    const uint64_t *value = sourced(space, token, size);
    return value == nullptr ? 0 : *value;
  }
  // Only entry reads are counted; reads answered by a PcdSource are not.
  entry->countRead();
  return entry->value();
}

EFI_STATUS put(const EFI_GUID *space, UINTN token, unsigned size, uint64_t value) {
  // Writes must use the token's own width: Set8 on a 4-byte token returns EFI_INVALID_PARAMETER
  // and changes nothing, for entries and sources alike.
  PcdEntry *entry = find(space, token);
  if (entry == nullptr) {
    unsigned served = 0;
    uint64_t *slot = sourced(space, token, served);
    if (slot == nullptr) {
      return EFI_NOT_FOUND;
    }
    if (served != size) {
      return EFI_INVALID_PARAMETER;
    }
    *slot = value;
    return EFI_SUCCESS;
  }
  if (entry->config().size != size) {
    return EFI_INVALID_PARAMETER;
  }
  entry->set(value);
  return EFI_SUCCESS;
}

VOID EFIAPI SetSku(UINTN) {}
UINT8 EFIAPI Get8(const EFI_GUID *Guid, UINTN Token) {
  // Getters do not check the width and just truncate: Get8 on a 4-byte token holding 0x12345678
  // returns 0x78.
  return static_cast<UINT8>(get(Guid, Token));
}
UINT16 EFIAPI Get16(const EFI_GUID *Guid, UINTN Token) {
  return static_cast<UINT16>(get(Guid, Token));
}
UINT32 EFIAPI Get32(const EFI_GUID *Guid, UINTN Token) {
  return static_cast<UINT32>(get(Guid, Token));
}
UINT64 EFIAPI Get64(const EFI_GUID *Guid, UINTN Token) {
  return get(Guid, Token);
}
VOID *EFIAPI GetPtr(const EFI_GUID *, UINTN) {
  return nullptr;
}
BOOLEAN EFIAPI GetBool(const EFI_GUID *Guid, UINTN Token) {
  return get(Guid, Token) != 0;
}
UINTN EFIAPI GetSize(const EFI_GUID *Guid, UINTN Token) {
  PcdEntry *entry = find(Guid, Token);
  if (entry != nullptr) {
    return entry->config().size;
  }
  unsigned size = 0;
  return sourced(Guid, Token, size) == nullptr ? 0 : size;
}
EFI_STATUS EFIAPI Set8(const EFI_GUID *Guid, UINTN Token, UINT8 Value) {
  return put(Guid, Token, 1, Value);
}
EFI_STATUS EFIAPI Set16(const EFI_GUID *Guid, UINTN Token, UINT16 Value) {
  return put(Guid, Token, 2, Value);
}
EFI_STATUS EFIAPI Set32(const EFI_GUID *Guid, UINTN Token, UINT32 Value) {
  return put(Guid, Token, 4, Value);
}
EFI_STATUS EFIAPI Set64(const EFI_GUID *Guid, UINTN Token, UINT64 Value) {
  return put(Guid, Token, 8, Value);
}
EFI_STATUS EFIAPI SetPtr(const EFI_GUID *, UINTN, UINTN *, VOID *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SetBool(const EFI_GUID *Guid, UINTN Token, BOOLEAN Value) {
  // A boolean is written as a 1-byte value of 0 or 1, so it only lands on tokens of size 1.
  return put(Guid, Token, 1, Value ? 1 : 0);
}
EFI_STATUS EFIAPI CallbackOnSet(const EFI_GUID *, UINTN, EFI_PCD_PROTOCOL_CALLBACK) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI CancelCallback(const EFI_GUID *, UINTN, EFI_PCD_PROTOCOL_CALLBACK) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetNextToken(const EFI_GUID *, UINTN *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetNextTokenSpace(const EFI_GUID **) {
  return EFI_UNSUPPORTED;
}

EFI_PCD_PROTOCOL pcdProtocol = {SetSku,  Get8,    Get16,         Get32,          Get64,        GetPtr,
                                GetBool, GetSize, Set8,          Set16,          Set32,        Set64,
                                SetPtr,  SetBool, CallbackOnSet, CancelCallback, GetNextToken, GetNextTokenSpace};

} // namespace

void PcdEntry::install(Firmware &firmware) {
  // The read count starts again each time the firmware is installed.
  reads_ = 0;
  installPcdProtocol(firmware);
}

void installPcdProtocol(Firmware &firmware) {
  void *existing = nullptr;
  // Every entry calls this, so the check keeps the protocol from being installed twice.
  if (firmware.handles().locateProtocol(&pcdGuid, nullptr, &existing) == EFI_SUCCESS) {
    return;
  }
  EFI_HANDLE handle = nullptr;
  firmware.handles().install(&handle, &pcdGuid, &pcdProtocol);
}

} // namespace vp
