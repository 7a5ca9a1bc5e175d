#pragma once
// Names the calling thread as tools such as `top -H` and debuggers show it.
// The kernel keeps 15 bytes of a name; a longer one is cut there.
#include <pthread.h>

#include <string>
#include <string_view>

namespace velmar {

inline void name_this_thread(std::string_view name) {
  const std::string kept(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), kept.c_str());
}

}  // namespace velmar
