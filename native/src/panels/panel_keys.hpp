#pragma once
// The editing shortcuts the floating panels answer themselves, since they
// have no menu bar to carry them: Control with x, c, v, a (Shift or not),
// z for undo and Shift-z for redo. Any other modifier leaves the key alone.
#include <optional>

namespace velmar::panels {

enum class EditAction { cut, copy, paste, select_all, undo, redo };

// `key` lower-cased; `other` any modifier but Control and Shift.
std::optional<EditAction> panel_edit_action(bool control, bool shift, bool other, char key);

}  // namespace velmar::panels
