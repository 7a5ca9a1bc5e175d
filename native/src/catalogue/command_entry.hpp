#pragma once
// The shape of one row of the generated command catalogue.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmar::catalogue {

enum class ExecKind : std::uint8_t { MainThread, Task, Pool };

// JSON types of command arguments. Enum is one of the names its entry
// lists; List and Record are arrays and objects whose inner shape the owning
// module checks.
enum class ArgType : std::uint8_t { Text, Bool, U16, U32, U64, Integer, Uuid, TextList, List, Record, Enum, Any };

struct ArgEntry {
  std::string_view key;
  ArgType type;
  bool optional;
  // Enum only: the accepted names in their declared order.
  std::span<const std::string_view> values = {};
};

// Web views that may call a command (bit set).
enum ViewBits : std::uint8_t { kViewMain = 1, kViewControls = 2 };

// Labels of the two web views that the permission table knows.
inline constexpr std::string_view kViewLabelMain = "main";
inline constexpr std::string_view kViewLabelControls = "browser-controls";

// A shell plugin operation ("plugin:<plugin>|<op>") and the web views that
// may call it.
struct PluginPermission {
  std::string_view name;
  std::uint8_t views;
};

struct CommandEntry {
  std::string_view name;
  ExecKind kind;
  std::span<const ArgEntry> args;
  bool injects_calling_window;
  std::uint8_t views;
  // Its arguments or reply carry a PIN, a key or a locked file's text:
  // nothing may log either.
  bool secret = false;
  // A main-thread command whose arguments carry bulk data: its body is
  // parsed off the main thread instead of being held to the small bound.
  bool bulk = false;
};

}  // namespace velmar::catalogue
