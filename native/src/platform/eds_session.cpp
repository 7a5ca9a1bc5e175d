/*
 * Runs data-server work under a time limit and guards it with consent. Bodies handed to
 * bounded_text or bounded_yes go through DesktopCalls with the limit and calls current at that
 * moment, and an outcome without a value becomes failure text or false. The consent functions
 * first ask open_registry for the shared registry, so consent is consulted only once a data server
 * has answered.
 */
#include "platform/eds_session.hpp"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "bridge/bridge_text.hpp"
#include "platform/eds_library.hpp"

namespace velmar::eds {

namespace {

struct Bound {
  std::mutex lock;
  std::chrono::milliseconds limit = kAnswerLimit;
  // Null until bound_entries sets it, and desktop_calls() is used meanwhile. Not owned: the object
  // must outlive its use here.
  DesktopCalls* calls = nullptr;  // the process's
};

Bound& bound() {
  static Bound one;
  return one;
}

// The time limit and the calls, as set now.
std::pair<std::chrono::milliseconds, DesktopCalls*> current_bound() {
  // One lock covers both reads, so a call never pairs a new limit with the old calls.
  std::lock_guard hold(bound().lock);
  return {bound().limit, bound().calls ? bound().calls : &desktop_calls()};
}

struct FreeText {
  void operator()(char* text) const { std::free(text); }
};
// An entry's answer, freed with the call when nobody waits for it any more.
using Text = std::unique_ptr<char, FreeText>;

}  // namespace

void bound_entries(std::chrono::milliseconds limit, DesktopCalls& calls) {
  std::lock_guard hold(bound().lock);
  bound().limit = limit;
  bound().calls = &calls;
}

char* bounded_text(std::function<char*(GCancellable*)> body) {
  const auto [limit, calls] = current_bound();
  auto outcome =
      calls->run(limit, [body = std::move(body)](GCancellable* cancellable) { return Text(body(cancellable)); });
  // Ownership passes to the caller. A body that returned null still counts as an answer, so null
  // comes back here and not a failure text.
  if (outcome.value) return outcome.value->release();
  if (outcome.end == DesktopCallEnd::Quitting) return bridge::copy_failure("Velmar is quitting", "");
  if (outcome.end == DesktopCallEnd::NotStarted)
    return bridge::copy_failure("Velmar could not start a call to the data server", "");
  // Rounds up: a limit of 1500 ms reads as 2 seconds, and 200 ms as 1, not 0.
  return bridge::copy_failure("the data server did not answer within " +
                                  std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " seconds",
                              "");
}

bool bounded_yes(std::function<bool(GCancellable*)> body) {
  const auto [limit, calls] = current_bound();
  return calls->run(limit, std::move(body)).value.value_or(false);
}

Ref<ESourceRegistry> open_registry(GCancellable* cancellable) {
  static std::mutex lock;
  static ESourceRegistry* shared = nullptr;
  // Held while connecting, so simultaneous first callers wait and then share one registry.
  std::lock_guard hold(lock);
  if (!shared) {
    if (!libraries_loaded()) return nullptr;
    GError* error = nullptr;
    shared = e_source_registry_new_sync(cancellable, &error);
    if (error) g_error_free(error);
    if (!shared) return nullptr;
  }
  // The caller gets a reference of its own; the static one keeps the registry alive after it is
  // released.
  return Ref<ESourceRegistry>(E_SOURCE_REGISTRY(g_object_ref(shared)));
}

bridge::AccessState access_state(bridge::PersonalService service, GCancellable* cancellable) {
  if (!open_registry(cancellable)) return bridge::AccessState::Restricted;
  auto consent = bridge::service_consent();
  return consent ? consent->state(service) : bridge::AccessState::NotDetermined;
}

bool request_access(bridge::PersonalService service, GCancellable* cancellable) {
  if (!open_registry(cancellable)) return false;
  auto consent = bridge::service_consent();
  return consent && consent->request(service);
}

std::string take_message(GError* error, const char* fallback) {
  // An empty message also gives way to the fallback. The text is copied before the error that owns
  // it is freed.
  std::string message = error && error->message && *error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return message;
}

}  // namespace velmar::eds
