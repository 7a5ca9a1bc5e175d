#pragma once
// The command catalogue: every command the core offers the page, generated
// from catalogue/commands.yaml.
#include <optional>
#include <span>
#include <string_view>

#include "catalogue/command_ids.hpp"
#include "catalogue/command_entry.hpp"
#include "support/native_error.hpp"

namespace velmar::catalogue {

// All commands, indexed by CommandId.
std::span<const CommandEntry> commands();

inline const CommandEntry& command_entry(CommandId id) { return commands()[static_cast<std::size_t>(id)]; }

// Exact byte match of a name (length first, then bytes; no allocation).
std::optional<CommandId> find_command(std::string_view name);

// True when `name` is a command whose body runs on a worker, where its
// arguments are parsed too.
bool runs_on_worker(std::string_view name);

// Main-thread commands take names, paths, flags and short lists: a body
// larger than this is refused unread, so that no parse of it can hold up
// the window. Bulk ones are parsed off the main thread instead, like the
// arguments of worker commands, within the bridge's own bound on bodies.
inline constexpr std::size_t kMainThreadArgumentBytes = 1 << 20;

// The limit refusal of a body of `size` bytes sent to `name`; none when it
// may be parsed.
std::optional<NativeError> refuse_oversized_arguments(std::string_view name, std::size_t size);

// True when the web view `label` may call `name` from a page of the app origin.
bool command_allowed(std::string_view name, std::string_view view_label);

}  // namespace velmar::catalogue
