#pragma once
// The shell's test seam as the test app fills it.
#include "app/shell/shell_test_seam.hpp"

namespace velmar::test_hooks {

app::ShellTestSeam shell_seam();

}  // namespace velmar::test_hooks
