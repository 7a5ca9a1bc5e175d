/*
 * Defines the one probe pointer that the steps share, null at start.
 */
#include "fs/fs_step.hpp"

namespace velmar {

constinit std::atomic<FsStepProbe> fs_step_probe{nullptr};

}  // namespace velmar
