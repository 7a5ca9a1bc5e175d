#pragma once
// The command bodies of the query and term searches.
#include "catalogue/handler_table.hpp"

namespace velmar::search {

void register_search_commands(catalogue::HandlerTable& table);

}  // namespace velmar::search
