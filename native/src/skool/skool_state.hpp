#pragma once
// The community service as the commands reach it: the session store and
// the API's base address with the process's client. Registered once at
// start-up; the sign-in flow stores and caches through the same store.
#include <memory>

#include "skool/api.hpp"
#include "skool/session.hpp"

namespace velmar::skool {

struct SkoolState {
  std::shared_ptr<SessionStore> sessions;
  SkoolApi api;
};

}  // namespace velmar::skool
