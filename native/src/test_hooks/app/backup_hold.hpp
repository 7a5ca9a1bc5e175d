#pragma once
// The test app can hold a backup in the middle of archiving, so an
// end-to-end test cancels it at a known point instead of racing it.

namespace velmar::test_hooks {

// With VELMAR_TEST_BACKUP_HOLD naming a path, every read of a backup source
// first writes "<path>.waiting" and then waits until the path exists.
// Nothing when the variable is unset.
void install_backup_hold_from_environment();

}  // namespace velmar::test_hooks
