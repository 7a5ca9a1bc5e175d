#pragma once
// The page's transfer commands: export, inspection and import of transfer
// archives, their three pickers, and the Markdown snapshot and inventory.
// Every path is authorized for its roles first; the import's grants are
// promoted or withdrawn here.
#include "catalogue/handler_table.hpp"
#include "project_layout/layout_gate.hpp"

namespace velmar::transfer {

void register_transfer_handlers(catalogue::HandlerTable& table, project_layout::AppStatePathFn app_state_path);

}  // namespace velmar::transfer
