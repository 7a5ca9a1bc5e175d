#pragma once
// The scripts every document of the page view runs at its start, in its
// main frame and in the page's own script world (`kPageWorld`): the link
// under the last right click, Escape the page did not use, and the keymap.
#include <string>
#include <vector>

namespace velmar::browser {

// In the order they run: context link, Escape, keymap (with `keymap`, a
// keymap text, as the document's first keymap).
std::vector<std::string> page_document_scripts(const std::string& keymap);
// Hands a new keymap text to the document's keymap script.
std::string set_keys_script(const std::string& keymap);

}  // namespace velmar::browser
