// The platform's side of the checkpoint registry that drivers publish under
// its protocol GUID: a list of checkpoint records, each with handler lists
// per level. The platform reads the records and, when it signals a
// checkpoint, runs the handlers registered for it, highest level first.
#pragma once

#include <cstdint>
#include <vector>

#include <Uefi.h>

namespace vp {

class Firmware;

struct CheckpointHandlerInfo {
  uint64_t record = 0; // address of the handler record
  uint32_t level = 0;
  uint64_t function = 0;
  bool active = false; // also on the checkpoint's second list of its level
};

struct CheckpointInfo {
  uint64_t record = 0; // address of the checkpoint record
  EFI_GUID guid{};
  uint64_t count = 0;
  int32_t level = 0;
  std::vector<CheckpointHandlerInfo> handlers; // in dispatch order
};

/// Every checkpoint in the registry, in list order; empty without a registry.
std::vector<CheckpointInfo> readCheckpoints(Firmware &firmware);

/// Runs the handlers of a checkpoint in dispatch order and returns what each
/// returned. The checkpoint's level field holds the level being run, and its
/// count goes up by one.
std::vector<EFI_STATUS> signalCheckpoint(Firmware &firmware, const EFI_GUID &checkpoint);

} // namespace vp
