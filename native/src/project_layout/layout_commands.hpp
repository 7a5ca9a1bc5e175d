#pragma once
// The command bodies of the layout core.
#include "catalogue/handler_table.hpp"
#include "project_layout/layout_gate.hpp"

namespace velmar::project_layout {

// `app_state_path` locates appstate.json (the shell owns the configuration
// directory).
void register_project_layout_handlers(catalogue::HandlerTable& table, AppStatePathFn app_state_path);
void register_layout_create_handlers(catalogue::HandlerTable& table, AppStatePathFn app_state_path);
void register_layout_delete_handlers(catalogue::HandlerTable& table, AppStatePathFn app_state_path);

}  // namespace velmar::project_layout
