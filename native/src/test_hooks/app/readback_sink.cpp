/*
 * Makes read-back open a PacedSink at the rate it asks for, so each write blocks for its samples'
 * duration.
 */
#include "test_hooks/app/readback_sink.hpp"

#include <cstdlib>

#include "test_hooks/core/paced_sink.hpp"

namespace velmar::test_hooks {

void install_paced_readback_from_environment() {
  if (!std::getenv("VELMAR_TEST_READBACK_PACED")) return;
  voice_native::readback_test_seam.open_sink = [](int rate) -> std::unique_ptr<voice_native::AudioSink> {
    return std::make_unique<PacedSink>(rate);
  };
}

}  // namespace velmar::test_hooks
