#pragma once
// The release smoke probe: when VELMAR_RELEASE_SMOKE_MARKER names a file in
// the system temporary folder, the page's first call writes the application
// identifier there, so a release check can see that the packaged interface
// reached the native side.
#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::app {

// false when the variable is unset; true when this call wrote the marker.
// The marker is only ever created, never replaced.
Result<bool, NativeError> release_smoke_probe();

// Command `release_smoke_probe`.
catalogue::Answer release_smoke_probe_command(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args);

}  // namespace velmar::app
