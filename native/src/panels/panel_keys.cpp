#include "panels/panel_keys.hpp"

namespace velmar::panels {

std::optional<EditAction> panel_edit_action(bool control, bool shift, bool other, char key) {
  if (!control || other) return std::nullopt;
  switch (key) {
    case 'x': return EditAction::cut;
    case 'c': return EditAction::copy;
    case 'v': return EditAction::paste;
    case 'a': return EditAction::select_all;
    case 'z': return shift ? EditAction::redo : EditAction::undo;
    default: return std::nullopt;
  }
}

}  // namespace velmar::panels
