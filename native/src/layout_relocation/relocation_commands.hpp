#pragma once
// The command bodies of Group, Project and Markdown-file moves and of Folder
// and path adoption.
#include "catalogue/handler_table.hpp"
#include "project_layout/layout_gate.hpp"

namespace velmar::layout_relocation {

// Also makes interrupted moves and adoptions part of every root's recovery.
void register_layout_relocation_handlers(catalogue::HandlerTable& table, project_layout::AppStatePathFn app_state_path);

}  // namespace velmar::layout_relocation
