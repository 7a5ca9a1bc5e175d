#pragma once
// The user's file manager: asked over the session bus to show an item
// (org.freedesktop.FileManager1.ShowItems); without one that answers, the
// folder holding the item is opened in its default application instead.
#include <memory>

#include "fs/file_manager.hpp"

namespace velmar {

std::shared_ptr<FileManager> make_desktop_file_manager();

}  // namespace velmar
