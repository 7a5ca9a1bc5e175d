#pragma once
// The test app reads back at speaking pace without a sound server.

namespace velmar::test_hooks {

// With VELMAR_TEST_READBACK_PACED set, read-back's sound goes to a sink that
// keeps real-time pace instead of the speaker; nothing when it is unset.
void install_paced_readback_from_environment();

}  // namespace velmar::test_hooks
