#pragma once
// The command `design_artifact_directory`: where a document's design
// artifacts live and which exist, for the window `main` alone.
#include "catalogue/handler_table.hpp"

namespace velmar::design_artifacts {

void register_design_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::design_artifacts
