/*
 * Stops a start on an incomplete build. One function resolves two interface pages and compares the
 * command table's size with the declared count; the other runs that check on a thread of its own,
 * joins it and ends the process when it fails. The verdict comes back through a struct on the
 * caller's stack.
 */
#include "app/generated_context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "assets/asset_table.hpp"
#include "catalogue/catalogue.hpp"

namespace velmar::app {

Result<Ok, std::string> verify_generated_context() {
  for (const char* page : {"/index.html", "/browser-controls.html"}) {
    auto asset = assets::resolve_asset(std::string("velmar://localhost") + page);
    if (!asset || !asset->is_html) return fail(std::string("the interface page ") + page + " is not embedded");
  }
  if (catalogue::commands().size() != catalogue::kCommandCount) return fail(std::string("the command table is incomplete"));
  return Ok{};
}

void build_generated_context() {
  constexpr std::size_t kStack = 8u * 1024 * 1024;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStack);
  // The thread writes this and the caller reads it only after pthread_join, so it needs no lock.
  // Because ok starts false, a check that throws counts as failed.
  struct Outcome {
    bool ok = false;
    std::string error;
  } outcome;
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* out = static_cast<Outcome*>(data);
        // Nothing may leave a thread the C library started: a thrown check
        // is a failed one.
        try {
          auto checked = verify_generated_context();
          out->ok = checked.ok();
          if (!checked) out->error = checked.error();
        } catch (const std::exception& e) {
          out->error = e.what();
        } catch (...) {
          out->error = "the check ended abnormally";
        }
        return nullptr;
      },
      &outcome);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error number instead of setting errno, hence strerror(rc). This
  // exit uses status 1, apart from the 101 of a failed check.
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  if (!outcome.ok) {
    std::fprintf(stderr, "Velmar: the generated context failed during creation: %s\n", outcome.error.c_str());
    std::exit(101);
  }
}

}  // namespace velmar::app
