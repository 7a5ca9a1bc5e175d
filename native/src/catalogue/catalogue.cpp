/*
 * Looks up commands and plugin permissions by name in generated tables and decides from the entry
 * found where a command runs, how large its arguments may be and which view may call it. Both
 * look-ups are binary searches that share name_less with the compile-time order checks, so a table
 * in the wrong order stops the build.
 */
#include "catalogue/catalogue.hpp"

#include <algorithm>
#include <array>

#include "catalogue/command_table.inc"

namespace velmar::catalogue {

namespace {

// The order of the generated look-up tables: length first, then bytes
// (char_traits<char> compares bytes as unsigned, like memcmp).
constexpr bool name_less(std::string_view a, std::string_view b) {
  // A shorter name sorts first whatever its letters: "zz" comes before "aaa".
  if (a.size() != b.size()) return a.size() < b.size();
  return a.compare(b) < 0;
}

constexpr bool name_equal(std::string_view a, std::string_view b) { return a.size() == b.size() && a == b; }

constexpr bool lookup_index_sorted() {
  const auto& index = generated::kLookupIndex;
  for (std::size_t i = 1; i < index.size(); ++i) {
    if (!name_less(generated::kCommands[static_cast<std::size_t>(index[i - 1])].name,
                   generated::kCommands[static_cast<std::size_t>(index[i])].name))
      return false;
  }
  return true;
}

constexpr bool plugin_rows_sorted() {
  const auto& rows = generated::kPluginPermissions;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (!name_less(rows[i - 1].name, rows[i].name)) return false;
  return true;
}

// Neighbours must be strictly less, so a repeated name fails as well as a wrong order; lower_bound
// could miss entries in an unsorted table.
static_assert(lookup_index_sorted(), "kLookupIndex must be sorted by (length, bytes) without repeats");
static_assert(plugin_rows_sorted(), "kPluginPermissions must be sorted by (length, bytes) without repeats");

// An unknown label gets no bit, and command_allowed refuses it before any look-up.
std::uint8_t view_bit(std::string_view label) {
  if (label == kViewLabelMain) return kViewMain;
  if (label == kViewLabelControls) return kViewControls;
  return 0;
}

const PluginPermission* find_plugin_permission(std::string_view name) {
  const auto& rows = generated::kPluginPermissions;
  auto it = std::lower_bound(rows.begin(), rows.end(), name,
                             [](const PluginPermission& row, std::string_view n) { return name_less(row.name, n); });
  // lower_bound gives the first row not less than the name, which may be a different one, so
  // equality is still tested.
  return it != rows.end() && name_equal(it->name, name) ? &*it : nullptr;
}

}  // namespace

std::span<const CommandEntry> commands() { return generated::kCommands; }

std::optional<CommandId> find_command(std::string_view name) {
  // The index holds ids in name order, while kCommands itself is ordered by id.
  const auto& index = generated::kLookupIndex;
  auto it = std::lower_bound(index.begin(), index.end(), name, [](CommandId id, std::string_view n) {
    return name_less(generated::kCommands[static_cast<std::size_t>(id)].name, n);
  });
  if (it == index.end() || !name_equal(generated::kCommands[static_cast<std::size_t>(*it)].name, name))
    return std::nullopt;
  return *it;
}

bool runs_on_worker(std::string_view name) {
  auto id = find_command(name);
  return id && command_entry(*id).kind != ExecKind::MainThread;
}

std::optional<NativeError> refuse_oversized_arguments(std::string_view name, std::size_t size) {
  auto id = find_command(name);
  // An unknown name is not refused here, whatever its size. The limit itself still passes: 1048576
  // bytes are accepted, 1048577 are not.
  if (!id || size <= kMainThreadArgumentBytes) return std::nullopt;
  const CommandEntry& entry = command_entry(*id);
  if (entry.kind != ExecKind::MainThread || entry.bulk) return std::nullopt;
  return NativeError::limit_reached("arguments of " + std::string(entry.name) + " are limited to " +
                                    std::to_string(kMainThreadArgumentBytes) + " bytes");
}

bool command_allowed(std::string_view name, std::string_view view_label) {
  const std::uint8_t bit = view_bit(view_label);
  if (bit == 0) return false;
  // A catalogue command is decided by its own entry alone; the plugin rows are consulted only for
  // names that are not commands, and a name in neither table is refused.
  if (auto id = find_command(name)) return (command_entry(*id).views & bit) != 0;
  const PluginPermission* row = find_plugin_permission(name);
  return row != nullptr && (row->views & bit) != 0;
}

}  // namespace velmar::catalogue
