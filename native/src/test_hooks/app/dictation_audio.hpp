#pragma once
// The test app dictates from a file instead of the microphone.

namespace velmar::test_hooks {

// Fills the dictation seam from VELMAR_TEST_DICTATION_WAV (and, when set,
// VELMAR_TEST_DICTATION_GRAMMAR); nothing when the variable is unset.
void install_dictation_from_environment();

}  // namespace velmar::test_hooks
