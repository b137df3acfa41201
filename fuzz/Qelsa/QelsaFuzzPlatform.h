// One platform boot for the whole fuzzing process, so the library's service
// tables (pool, copies) work; each input runs against it.
#pragma once

#include <Uefi.h>

namespace qelsa::fuzz {

/// Boots the default platform on first use and points the library tables at it.
EFI_SYSTEM_TABLE *prepare();

} // namespace qelsa::fuzz
