#pragma once
// The last bound on quitting. Once the window has gone, everything the user
// could lose is saved (the page holds the close until its saves end; a page
// that stopped answering is left only as the user chose or on a signal), so
// background work still running then must not keep the process alive: a
// desktop service that never answers, a hung disk. When the teardown has
// not ended within the limit, the process ends with `status` and says so on
// its error output. Writes are staged beside their target and published by
// rename, so an abandoned one leaves only a staging file that is swept later.
#include <chrono>

namespace velmar::app {

inline constexpr std::chrono::seconds kQuitLimit{20};

// Arms the bound once; the process must be quitting.
void arm_quit_deadline(std::chrono::milliseconds limit, int status);

}  // namespace velmar::app
