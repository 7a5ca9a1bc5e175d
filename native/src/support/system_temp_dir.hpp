#pragma once
// The system's temporary folder as programs agree on it: $TMPDIR when set,
// else /tmp.
#include <filesystem>

namespace velmar {

std::filesystem::path system_temp_dir();

}  // namespace velmar
