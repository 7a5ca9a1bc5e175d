#include "platform/eds_library.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace velmar::eds {

namespace {

// The calendar and address-book clients; each brings the data server's
// common library and the calendar components with it.
constexpr const char* kLibraries[] = {"libecal-2.0.so.2", "libebook-1.2.so.21"};

// No lock: the libraries' own start may call back into these functions
// while they load (the loader allows that; a lock held here would not).
// Loading again is harmless, and once loaded the handle stays.
void* handle(std::size_t library) {
  static std::atomic<void*> handles[std::size(kLibraries)];
  void* loaded = handles[library].load(std::memory_order_acquire);
  if (loaded) return loaded;
  // Global, as when they were linked: their own plug-ins may look for them.
  loaded = ::dlopen(kLibraries[library], RTLD_LAZY | RTLD_GLOBAL);
  if (loaded) {
    handles[library].store(loaded, std::memory_order_release);
  } else {
    static std::atomic<bool> said{false};
    const char* why = ::dlerror();
    if (!said.exchange(true))
      std::fprintf(stderr, "Velmar: calendars and contacts are off: %s\n", why ? why : kLibraries[library]);
  }
  return loaded;
}

}  // namespace

bool libraries_loaded() {
  for (std::size_t i = 0; i < std::size(kLibraries); ++i)
    if (!handle(i)) return false;
  return true;
}

void* library_function(const char* name) {
  for (std::size_t i = 0; i < std::size(kLibraries); ++i) {
    if (void* library = handle(i))
      if (void* function = ::dlsym(library, name)) return function;
  }
  std::fprintf(stderr, "Velmar: the desktop's calendar and contact libraries lack %s\n", name);
  std::abort();
}

}  // namespace velmar::eds
