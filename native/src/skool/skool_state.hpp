#pragma once
// The community service as the commands reach it: the session store, the
// API's base address with the process's client, and the video feeds. Registered once at
// start-up; the sign-in flow stores and caches through the same store.
#include <memory>

#include "skool/api.hpp"
#include "skool/session.hpp"
#include "skool/youtube.hpp"

namespace velmar::skool {

struct SkoolState {
  std::shared_ptr<SessionStore> sessions;
  SkoolApi api;
  // The video feeds offered while writing a post, over the same client.
  YouTubeFeeds youtube;
};

}  // namespace velmar::skool
