// One platform boot for the whole fuzzing process: the library service tables
// point at it, and each input starts from the engine's default records.
#pragma once

namespace options::fuzz {

/// Boots the platform on first use and resets the engine's records.
void prepare();

} // namespace options::fuzz
