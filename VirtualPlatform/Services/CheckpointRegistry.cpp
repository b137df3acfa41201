/*
 * Reads a checkpoint registry that drivers build in memory and publish under a protocol GUID, and
 * runs the handlers it lists. The interface pointer is the head of a circular list whose nodes
 * store the next node's address in their first 8 bytes. Each node sits at a fixed offset inside a
 * checkpoint record, and each record holds one pair of list heads per level, linking handler
 * records. readCheckpoints walks these lists into plain structs, skipping nodes without the
 * expected signature. signalCheckpoint re-reads the registry on every call and writes the current
 * level and the new count back into each matching record.
 */
#include "VirtualPlatform/Services/CheckpointRegistry.h"

#include <cstring>

#include "VirtualPlatform/Machine/RunEnd.h"
#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/Guid.h"

namespace vp {

namespace {

const EFI_GUID registryGuid = {0xf4540d21, 0x18c6, 0x4e74, {0xbc, 0x2d, 0x3c, 0x6f, 0xa0, 0x8d, 0x8b, 0xc6}};

// Record layouts, as the platform defines them.
constexpr uint32_t checkpointSignature = 0x48435048; // "HPCH"
constexpr uint32_t handlerSignature = 0x50435048;    // "HPCP"
constexpr size_t checkpointLink = 0x08;
constexpr size_t checkpointLists = 0x18;
// The level arrays are contiguous: 0x18 + 5 * 16 = 0x68 starts the second array, and 0x68 + 5 * 16
// = 0xB8 is where the count field follows.
constexpr size_t checkpointSecondLists = 0x68;
constexpr size_t checkpointCount = 0xB8;
constexpr size_t checkpointLevel = 0xC0;
constexpr size_t checkpointGuid = 0xC4;
constexpr size_t handlerLink = 0x08;
constexpr size_t handlerSecondLink = 0x18;
constexpr size_t handlerLevel = 0x38;
constexpr size_t handlerFunction = 0x40;
constexpr size_t listHeadBytes = 16;
// Only the number of entries is used here: it is how many list-head pairs each checkpoint record
// holds.
constexpr uint32_t levels[] = {16, 9, 8, 7, 6};
// A damaged list must not hang the platform.
constexpr size_t maxNodes = 4096;

template <class T> T load(uint64_t address) {
  T value;
  // memcpy reads registry memory directly at the host address without assuming any alignment of
  // the field.
  std::memcpy(&value, reinterpret_cast<const void *>(address), sizeof value);
  return value;
}

template <class T> void store(uint64_t address, T value) {
  std::memcpy(reinterpret_cast<void *>(address), &value, sizeof value);
}

// Addresses of the nodes of a list, in order (the head excluded).
std::vector<uint64_t> walk(uint64_t head) {
  std::vector<uint64_t> nodes;
  // A list ends when it comes back to its head or reaches a null link. A head that points to
  // itself is an empty list.
  uint64_t node = load<uint64_t>(head);
  while (node != head && node != 0) {
    // After 4096 nodes the walk gives up with a RunFault, so a cycle that does not pass through
    // the head cannot loop forever.
    if (nodes.size() == maxNodes) {
      throw RunFault{"checkpoint registry: list at " + std::to_string(head) + " does not end"};
    }
    nodes.push_back(node);
    node = load<uint64_t>(node);
  }
  return nodes;
}

// Walks the whole list on each call, so checking every handler costs a walk of the second list per
// handler.
bool onList(uint64_t head, uint64_t node) {
  for (uint64_t entry : walk(head)) {
    if (entry == node) {
      return true;
    }
  }
  return false;
}

} // namespace

std::vector<CheckpointInfo> readCheckpoints(Firmware &firmware) {
  std::vector<CheckpointInfo> checkpoints;
  void *head = nullptr;
  if (firmware.handles().locateProtocol(&registryGuid, nullptr, &head) != EFI_SUCCESS || head == nullptr) {
    return checkpoints;
  }
  for (uint64_t link : walk(reinterpret_cast<uint64_t>(head))) {
    // The list links point into the record, so the record's start is the link address minus the
    // link's offset.
    uint64_t record = link - checkpointLink;
    if (load<uint32_t>(record) != checkpointSignature) {
      continue;
    }
    CheckpointInfo info;
    info.record = record;
    info.guid = load<EFI_GUID>(record + checkpointGuid);
    info.count = load<uint64_t>(record + checkpointCount);
    info.level = load<int32_t>(record + checkpointLevel);
    for (size_t index = 0; index < std::size(levels); ++index) {
      uint64_t list = record + checkpointLists + index * listHeadBytes;
      uint64_t second = record + checkpointSecondLists + index * listHeadBytes;
      for (uint64_t handlerLinkAddress : walk(list)) {
        uint64_t handler = handlerLinkAddress - handlerLink;
        if (load<uint32_t>(handler) != handlerSignature) {
          continue;
        }
        // A handler counts as active when its second link field is a node of the same level's
        // second list.
        info.handlers.push_back({handler, load<uint32_t>(handler + handlerLevel),
                                 load<uint64_t>(handler + handlerFunction),
                                 onList(second, handler + handlerSecondLink)});
      }
    }
    checkpoints.push_back(std::move(info));
  }
  return checkpoints;
}

std::vector<EFI_STATUS> signalCheckpoint(Firmware &firmware, const EFI_GUID &checkpoint) {
  using Handler = EFI_STATUS(EFIAPI *)(VOID);
  std::vector<EFI_STATUS> results;
  // The registry is read again on each signal, so handlers registered since the last call are
  // included.
  for (const auto &info : readCheckpoints(firmware)) {
    if (!sameGuid(info.guid, checkpoint)) {
      continue;
    }
    // Before each call, the record's level field is set to that handler's level, so code running
    // inside the handler can read which level is being dispatched.
    for (const auto &handler : info.handlers) {
      store<int32_t>(info.record + checkpointLevel, static_cast<int32_t>(handler.level));
      results.push_back(reinterpret_cast<Handler>(handler.function)());
    }
    store<int32_t>(info.record + checkpointLevel, 0);
    // The count is written as the value read at the start plus one. Every record with this GUID is
    // signalled, and results from all of them are collected in order.
    store<uint64_t>(info.record + checkpointCount, info.count + 1);
  }
  return results;
}

} // namespace vp
