#pragma once
// What the calendar and contacts entries share over the desktop's data
// server: owned GLib references, the source registry (absent when no data
// server runs: the services are then "restricted"), and the consent check
// made before any personal data is read or changed.
#include <glib-object.h>
#include <libedataserver/libedataserver.h>

#include <memory>
#include <optional>
#include <string>

#include "bridge/service_consent.hpp"

namespace velmar::eds {

struct ObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Ref = std::unique_ptr<T, ObjectRelease>;

// The source registry, made once per process (making one costs seconds
// while the data server starts its services) and shared by every call; null
// while no data server answers, and asked again on the next call.
Ref<ESourceRegistry> open_registry();

// The access word: "restricted" without a data server, otherwise the
// user's answer in the application.
bridge::AccessState access_state(bridge::PersonalService service);
// Asks when nothing is decided yet; false when refused or restricted.
bool request_access(bridge::PersonalService service);

// GLib's message for the error, or `fallback`; frees the error.
std::string take_message(GError* error, const char* fallback);

// A C string from the data server as text; NULL is empty.
inline std::string text_of(const char* value) { return value ? value : ""; }

// Clients do not wait for their backend to come online: an offline
// calendar (a remote one, the birthdays list) answers from what it holds
// instead of holding every call for its wait.
inline constexpr guint32 kConnectSeconds = static_cast<guint32>(-1);  // the library's "do not wait"

}  // namespace velmar::eds
