#pragma once
// Trees left beside the installation by an update: the staged copy of an
// install that never finished, or the tree an update replaced, kept until
// the new version has started.
#include "app/update/update_state.hpp"

namespace velmar::update {

// Removes them; failures are only reported on standard error.
void discard_replaced_trees(const UpdateState& state);

}  // namespace velmar::update
