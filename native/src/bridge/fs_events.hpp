#pragma once
// The file-system event stream of the service bridge: a prompt notice that
// something changed under a set of roots. It never says what changed.
//
// velmar_watch_start takes a NUL-terminated UTF-8 JSON array of absolute
// paths, a callback and a context; it returns a handle, or NULL when the
// arguments are wrong or no stream could be started. The callback runs on
// the watch's own thread, at most once a tenth of a second: at once for the
// first change after a quiet tenth, and once at the end of the tenth for
// all that follow. velmar_watch_stop (NULL is ignored) returns only
// once no callback is running, and none runs afterwards; it must not be
// called from inside the callback.
#ifdef __cplusplus
extern "C" {
#endif

typedef void (*velmar_watch_callback)(void* context);

void* velmar_watch_start(const char* roots_json, velmar_watch_callback callback, void* context);
void velmar_watch_stop(void* handle);

#ifdef __cplusplus
}

#include <memory>
#include <string>

#include "support/wait_clock.hpp"

namespace velmar::bridge {
// velmar_watch_start gathering on `clock`; tests pass a ManualClock.
void* start_watch(const char* roots_json, velmar_watch_callback callback, void* context,
                  std::shared_ptr<WaitClock> clock);

// Whether a change at `path` concerns `root`: either is "/", or one lies
// inside (or is) the other.
bool related_watch_path(const std::string& path, const std::string& root);
}  // namespace velmar::bridge
#endif
