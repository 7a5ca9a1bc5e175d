/*
 * Installs a file-system step hook that pauses backup source reads until a gate file appears.
 * Other steps pass at once, and so do reads made once the gate exists, without writing the marker.
 */
#include "test_hooks/app/backup_hold.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fs/fs_step.hpp"

namespace velmar::test_hooks {

void install_backup_hold_from_environment() {
  const char* hold = std::getenv("VELMAR_TEST_BACKUP_HOLD");
  if (!hold || !*hold) return;
  set_fs_step_hook([gate = std::filesystem::path(hold)](std::string_view step) {
    if (step != "Read backup source") return 0;
    std::error_code ec;
    if (std::filesystem::exists(gate, ec)) return 0;
    // The temporary stream closes at the end of this statement, so the marker is written out
    // before the wait begins.
    std::ofstream(gate.string() + ".waiting") << "waiting\n";
    // Bounded, so a test that forgets the gate fails instead of hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(gate, ec) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
  });
}

}  // namespace velmar::test_hooks
