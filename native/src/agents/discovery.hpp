#pragma once
// Finding the user's own agent programs (never bundled, never installed by
// us), what each supports, and how the user signs in to it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "agents/launch_plan.hpp"

namespace velmar::agents {

// PATH's absolute entries, then ~/.local/bin, ~/.grok/bin, ~/.npm-global/bin,
// then /opt/homebrew/bin, /usr/local/bin, /usr/bin.
std::vector<std::filesystem::path> executable_directories();
// The first regular file with an execute bit, as joined (links not resolved).
std::optional<std::filesystem::path> executable(Provider provider);

std::string login_command(Provider provider);
// "#!/bin/sh\nexec 'path' 'word'...\n", every word single-quoted.
Result<std::string, NativeError> login_script(const std::filesystem::path& program, Provider provider);

// What the --version of the installed program says it supports; cached per
// provider while the program is unchanged, for 60 s. Never fails.
Capabilities installed_capabilities(Provider provider);

// One provider's record for the interface.
Json provider_status(Provider provider);
// All four, inspected at once on four threads; `inspect` builds one record
// (provider_status). A record that failed fails the whole status: once every
// thread has ended, "AI client inspection thread panicked" is thrown.
Json status(const std::function<Json(Provider)>& inspect = provider_status);

}  // namespace velmar::agents
