#pragma once
// The command catalogue: every command the core offers the page, generated
// from catalogue/commands.yaml.
#include <optional>
#include <span>
#include <string_view>

#include "catalogue/command_ids.hpp"
#include "catalogue/command_entry.hpp"

namespace velmar::catalogue {

// All commands, indexed by CommandId.
std::span<const CommandEntry> commands();

inline const CommandEntry& command_entry(CommandId id) { return commands()[static_cast<std::size_t>(id)]; }

// Exact byte match of a name (length first, then bytes; no allocation).
std::optional<CommandId> find_command(std::string_view name);

// True when `name` is a command whose body runs on a worker, where its
// arguments are parsed too.
bool runs_on_worker(std::string_view name);

// True when the web view `label` may call `name` from a page of the app origin.
bool command_allowed(std::string_view name, std::string_view view_label);

}  // namespace velmar::catalogue
