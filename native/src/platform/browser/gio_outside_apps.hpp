#pragma once
// The desktop's applications for the browser through GIO: the defaults and
// the handlers of URI schemes (x-scheme-handler/...) and of local files'
// content types, and launching a desktop entry with an address, never
// through a shell. Each question runs within a time limit; the prompt is a
// GTK message dialog of its own.
#include <chrono>
#include <memory>

#include "browser/outside_apps.hpp"
#include "platform/desktop_call.hpp"

namespace velmar::platform {

inline constexpr std::chrono::milliseconds kOutsideAppsLimit{5000};

std::shared_ptr<browser::OutsideApps> make_gio_outside_apps(std::chrono::milliseconds limit = kOutsideAppsLimit,
                                                            DesktopCalls& calls = desktop_calls());

}  // namespace velmar::platform
