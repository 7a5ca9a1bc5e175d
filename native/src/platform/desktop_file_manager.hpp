#pragma once
// The user's file manager: asked over the session bus to show an item
// (org.freedesktop.FileManager1.ShowItems); without one that answers, the
// folder holding the item is opened in its default application instead.
// The file manager is asked within a time limit, and never once the
// application quits (see desktop_call.hpp).
#include <chrono>
#include <memory>

#include "fs/file_manager.hpp"
#include "platform/desktop_call.hpp"

namespace velmar {

inline constexpr std::chrono::milliseconds kShowItemsLimit = std::chrono::seconds(10);

std::shared_ptr<FileManager> make_desktop_file_manager(std::chrono::milliseconds limit = kShowItemsLimit,
                                                       DesktopCalls& calls = desktop_calls());

}  // namespace velmar
