#pragma once
// The one file per conversation that outlives the registry's tokens:
// <root>/references/<owner key>.json names the workspace folder, the project
// it was copied from (canonical path and device:inode) and every copied
// file's revision. Read strictly: a file this code did not write is never
// trusted to name a folder.
#include <optional>
#include <string>

#include "coding/coding_state.hpp"

namespace velmar::coding {

// The compact JSON text of a reference, keys in record order.
Result<std::string, NativeError> reference_text(const Reference& reference);
// Writes the workspace's reference under its current owner's key. The
// caller holds the workspace (locked, or not yet registered).
Result<Ok, NativeError> persist(CodingState& state, const Workspace& workspace);
// The conversation's usable reference, or none without a file.
Result<std::optional<Reference>, NativeError> stored(CodingState& state, const RunOwner& owner);

inline constexpr const char* kMalformedReference = "Coding reference is malformed; select the project again";
inline constexpr const char* kUnsupportedReference = "Coding reference is unsupported; select the project again";

}  // namespace velmar::coding
