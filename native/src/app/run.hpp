#pragma once

namespace velmar::app {

// The one entry of the executable: lets the command-line modes claim the
// process, else runs the windowed application until its event loop ends.
int run(int argc, char** argv);

}  // namespace velmar::app
