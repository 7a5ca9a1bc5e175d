#pragma once
// The desktop's launcher through GIO: the shared MIME database for content
// types, desktop entries for the applications.
#include <memory>

#include "fs/launcher.hpp"

namespace velmar {

std::shared_ptr<Launcher> make_gio_launcher();

}  // namespace velmar
