#pragma once
// What the calendar and contacts entries share over the desktop's data
// server: owned GLib references, the source registry (absent when no data
// server runs: the services are then "restricted"), the consent check
// made before any personal data is read or changed, and the bound on every
// entry's calls into the data server.
#include <glib-object.h>
#include <libedataserver/libedataserver.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/service_consent.hpp"
#include "platform/desktop_call.hpp"

namespace velmar::eds {

struct ObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Ref = std::unique_ptr<T, ObjectRelease>;

// How long an entry waits for the data server: a little longer than the
// calendar and contacts commands wait for their entries, so that those
// answer as they always did; this bound frees the thread the entry holds.
inline constexpr std::chrono::milliseconds kAnswerLimit = std::chrono::seconds(125);

// The time limit of every entry, and the calls the quit cancels; tests
// shorten the one and use calls of their own.
void bound_entries(std::chrono::milliseconds limit, DesktopCalls& calls);

// Runs an entry's body on a thread of its own (see desktop_call.hpp), handing
// it the cancellable for each of its calls into the data server. Past the
// time limit, or once the application quits, the entry answers a failure
// (`bounded_text`) or no (`bounded_yes`), and the body is cancelled and left
// to end on its own: it must own everything it reads, and must not throw
// (a throw there ends the app), so it writes its JSON with lossy_dump.
char* bounded_text(std::function<char*(GCancellable*)> body);
bool bounded_yes(std::function<bool(GCancellable*)> body);

// The source registry, made once per process (making one costs seconds
// while the data server starts its services) and shared by every call; null
// while no data server answers, and asked again on the next call.
Ref<ESourceRegistry> open_registry(GCancellable* cancellable);

// The access word: "restricted" without a data server, otherwise the
// user's answer in the application.
bridge::AccessState access_state(bridge::PersonalService service, GCancellable* cancellable);
// Asks when nothing is decided yet; false when refused or restricted.
bool request_access(bridge::PersonalService service, GCancellable* cancellable);

// GLib's message for the error, or `fallback`; frees the error.
std::string take_message(GError* error, const char* fallback);

// A C string from the data server as text; NULL is empty.
inline std::string text_of(const char* value) { return value ? value : ""; }

// Clients do not wait for their backend to come online: an offline
// calendar (a remote one, the birthdays list) answers from what it holds
// instead of holding every call for its wait.
inline constexpr guint32 kConnectSeconds = static_cast<guint32>(-1);  // the library's "do not wait"

}  // namespace velmar::eds
