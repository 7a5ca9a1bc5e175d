/*
 * Keeps the process's one Quick Search controller and window and leads the bridge, the global
 * shortcuts and the hooks to them. Bridge calls are posted to the main loop and land in the entry
 * functions, which pass them to the controller once the install has made it. The window is built
 * only when first shown. Shortcuts may start before or after the install: the layer is remembered
 * here and handed over by whichever comes second.
 */
#include "platform/panels/quick_search_entry.hpp"

#include "panels/quick_search_keyboard.hpp"
#include "platform/main_loop.hpp"
#include "platform/panels/gdk_monitor_source.hpp"
#include "platform/panels/x11_global_keys.hpp"

namespace velmar::platform {
namespace {

struct Shared {
  panels::QuickSearchController controller;
  std::unique_ptr<QuickSearchPanelWindow> window;
};

// Written only by the install; never released.
Shared* shared = nullptr;
// The running shortcuts, which the controller made at the install takes up.
panels::QuickSearchShortcutLayer* shortcut_layer = nullptr;
// A local static, so the hooks exist from the first use, whatever the order of static
// initialisation.
QuickSearchHooks& hooks() {
  static QuickSearchHooks h;
  return h;
}

}  // namespace

// The monitors are read once, when the window is built, so replacing them later does not reach an
// existing window.
void set_quick_search_hooks(QuickSearchHooks h) { hooks() = std::move(h); }

void velmar_quick_search_install(panels::QuickSearchEmit emit) {
  if (!shared) {
    shared = new Shared;
    // Takes up shortcuts that started before the install; null when none have. A repeated install
    // skips this and replaces only the callback, so the controller keeps its state.
    shared->controller.set_shortcuts(shortcut_layer);
  }
  shared->controller.set_emit(std::move(emit));
}

panels::QuickSearchController* quick_search_controller() { return shared ? &shared->controller : nullptr; }

QuickSearchPanelWindow* quick_search_window() { return shared ? shared->window.get() : nullptr; }

void velmar_quick_search_configure(const char* json) {
  if (!shared) return;
  // Text that yields no object is dropped and the controller is not called.
  if (auto config = panels::quick_search_object(json)) shared->controller.configure(*config);
}

void velmar_quick_search_set_results(const char* json) {
  if (!shared) return;
  if (auto results = panels::quick_search_object(json)) shared->controller.set_results(*results);
}

void velmar_quick_search_set_suspended(bool suspended) {
  if (shared) shared->controller.set_suspended(suspended);
}

void velmar_quick_search_request_access() {
  if (shared) shared->controller.request_access();
}

void velmar_quick_search_show() {
  if (!shared) return;
  if (!shared->window) {
    auto monitors = hooks().monitors ? hooks().monitors : make_gdk_monitor_source();
    // The hook is read at each choice, so a later one takes effect.
    shared->window = std::make_unique<QuickSearchPanelWindow>(shared->controller, std::move(monitors), [] {
      if (hooks().restore_app) hooks().restore_app();
    });
  }
  shared->window->show();
}

void velmar_quick_search_toggle() {
  if (!shared) return;
  // The window's own toggle is used only while it is visible; otherwise, and before it exists,
  // showing is the one path that can build it.
  if (shared->window && shared->window->visible())
    shared->window->toggle();
  else
    velmar_quick_search_show();
}

namespace {

void attach_shortcuts(panels::QuickSearchShortcutLayer* layer) {
  shortcut_layer = layer;
  if (shared) shared->controller.set_shortcuts(layer);
}

}  // namespace

QuickSearchShortcutKeys::~QuickSearchShortcutKeys() { stop(); }

// The order matters: the controller first lets go of the layer, then the join goes, which uses the
// keys by reference, and the keys go last. A second call, or one after a failed start, finds no
// join and does nothing.
void QuickSearchShortcutKeys::stop() {
  if (!join_) return;
  attach_shortcuts(nullptr);
  join_.reset();  // releases every grab while the keys are still there
  keys_.reset();
}

std::shared_ptr<QuickSearchShortcutKeys> start_quick_search_shortcuts() {
  // Captures a raw pointer because a shared one, held by keys that the object itself owns, would
  // keep the object alive for ever. The join is tested at each press since the keys exist before
  // it does.
  std::shared_ptr<QuickSearchShortcutKeys> started(new QuickSearchShortcutKeys);
  // A press is posted by the keys, which are gone before `started` is.
  started->keys_ = X11GlobalKeys::create([raw = started.get()] {
    if (raw->join_) raw->join_->pressed();
  });
  if (!started->keys_) return nullptr;
  started->join_ = std::make_unique<panels::QuickSearchKeyboard>(
      *started->keys_, [] { velmar_quick_search_toggle(); },
      [](panels::QuickSearchKeyboard::States states) {
        // States that arrive before the install are dropped here.
        if (shared) shared->controller.shortcut_states(std::move(states));
      });
  attach_shortcuts(started->join_.get());
  return started;
}

namespace {

// Ok means that the call was posted, not that it has taken effect. The strings are moved into the
// posted function, so the pointers passed on stay valid until it has run.
class MainLoopQuickSearch : public panels::QuickSearchPanel {
 public:
  // The main loop runs for the life of the process, so a post always lands.
  Result<Ok, std::string> post_install(panels::QuickSearchEmit emit) override {
    post_main([emit = std::move(emit)]() mutable { velmar_quick_search_install(std::move(emit)); });
    return Ok{};
  }
  Result<Ok, std::string> post_configure(std::string config) override {
    post_main([config = std::move(config)] { velmar_quick_search_configure(config.c_str()); });
    return Ok{};
  }
  Result<Ok, std::string> post_results(std::string results) override {
    post_main([results = std::move(results)] { velmar_quick_search_set_results(results.c_str()); });
    return Ok{};
  }
  Result<Ok, std::string> post_suspended(bool suspended) override {
    post_main([suspended] { velmar_quick_search_set_suspended(suspended); });
    return Ok{};
  }
  Result<Ok, std::string> post_show() override {
    post_main([] { velmar_quick_search_show(); });
    return Ok{};
  }
  Result<Ok, std::string> post_request_access() override {
    post_main([] { velmar_quick_search_request_access(); });
    return Ok{};
  }
};

}  // namespace

std::shared_ptr<panels::QuickSearchPanel> make_main_loop_quick_search() {
  return std::make_shared<MainLoopQuickSearch>();
}

}  // namespace velmar::platform
