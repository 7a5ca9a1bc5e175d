#pragma once
// A test build's stall at a named file-system step, so an end-to-end test
// can kill the app in the middle of a transaction. Set from the environment:
//   VELMAR_TEST_STALL_STEP    the step's name ("Rename without replacement")
//   VELMAR_TEST_STALL_ARM     a file; steps count only while it exists
//   VELMAR_TEST_STALL_AT      which armed occurrence stalls (1 = the first)
//   VELMAR_TEST_STALL_SIGNAL  a file created once the step is reached
//   VELMAR_TEST_STALL_RELEASE a file; once it exists the step goes on
// Without a release file the stalled thread waits forever; the test ends the
// process.
namespace velmar::test_hooks {

void install_step_stall_from_environment();

}  // namespace velmar::test_hooks
