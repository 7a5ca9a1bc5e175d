#pragma once
// organize_project_layout_v1, and the organize recovery as the first pass of
// every root's layout recovery.
#include "catalogue/handler_table.hpp"
#include "project_layout/layout_gate.hpp"

namespace velmar::organize {

void register_organize_handlers(catalogue::HandlerTable& table, project_layout::AppStatePathFn app_state_path);

// Makes interrupted organize migrations part of every root's recovery,
// beside the relocation journals' pass.
void install_organize_recovery();

}  // namespace velmar::organize
