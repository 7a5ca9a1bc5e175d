#pragma once
// The window-system event being handled, as the menu's actions ask about it.

namespace velmar {

// True unless the main thread is handling an event that is not a key press
// (a click, say): an activation with no current event, or one asked about
// from another thread, counts as a key press.
bool activated_by_keyboard();

}  // namespace velmar
