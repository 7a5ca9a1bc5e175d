// Lists the catalogue commands that have no body in this build.
#include <cstdio>

#include "app/app.hpp"
#include "catalogue/catalogue.hpp"

int main() {
  velmar::catalogue::HandlerTable table;
  velmar::app::register_command_handlers(table);
  for (std::size_t i = 0; i < velmar::catalogue::kCommandCount; ++i) {
    auto id = static_cast<velmar::catalogue::CommandId>(i);
    if (!table.implemented(id)) {
      auto name = velmar::catalogue::command_entry(id).name;
      std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
    }
  }
  return 0;
}
