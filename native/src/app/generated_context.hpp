#pragma once
// The configuration, permission table and asset table compiled into the
// executable, checked once at start on a thread with a large stack.
#include <string>

#include "support/result.hpp"

namespace velmar::app {

// Checks that the build embedded a usable interface and a consistent
// command catalogue. The error names what is missing.
Result<Ok, std::string> verify_generated_context();

// Runs verify_generated_context on its own 8 MiB-stack thread and waits.
// Exits the process (status 101) when the context is unusable.
void build_generated_context();

}  // namespace velmar::app
