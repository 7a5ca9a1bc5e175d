#pragma once
// The running test app's updater, pointed at a loopback feed: when
// VELMAR_TEST_UPDATE_FEED names a JSON file {"settings", "executable",
// "caPem"}, the update state uses those plugin settings and that install, and
// the feed server's certificate authority is trusted.
#include <memory>

#include "app/update/update_state.hpp"

namespace velmar::test_hooks {

std::shared_ptr<update::UpdateState> update_state_from_test_feed();

}  // namespace velmar::test_hooks
