/*
 * Keeps one bubble window per chosen display and ties those windows to their trays, the quick
 * capture, the menu and the application. Setting changes, screen changes and application activity
 * lead to refresh(), which lays the windows out and then decides which are shown. The trays are
 * told last, since they follow the bubbles. User actions go out as JSON reports through the
 * installed emit function. Work that is posted or delayed holds a weak reference, so it does
 * nothing once the bubble is gone.
 */
#include "platform/panels/gtk_bubble.hpp"

#include <set>

#include "panels/bubble_placement.hpp"
#include "panels/quick_capture.hpp"
#include "platform/main_loop.hpp"
#include "platform/panels/bubble_view.hpp"
#include "platform/panels/floating_window.hpp"
#include "platform/panels/gtk_bubble_menu.hpp"
#include "platform/panels/tray_panels.hpp"
#include "support/json_bounded.hpp"
#include "support/utf8.hpp"

namespace velmar::platform {

using panels::Point;

namespace {
// How often the bubble asks whether the application's window is in use.
constexpr guint kVisibilityCheckMs = 1000;
// After a click brought the application back, its window has had this long
// to show before the bubbles are placed again.
constexpr unsigned kRestoreCheckMs = 300;
}  // namespace

// weak_from_this() yields a usable reference only when a shared_ptr owns the object, and the
// posted work depends on it.
std::shared_ptr<GtkBubble> GtkBubble::create(std::shared_ptr<panels::PanelSettings> settings,
                                             std::shared_ptr<panels::MonitorSource> monitors, BubbleHooks hooks) {
  return std::shared_ptr<GtkBubble>(new GtkBubble(std::move(settings), std::move(monitors), std::move(hooks)));
}

GtkBubble::GtkBubble(std::shared_ptr<panels::PanelSettings> settings, std::shared_ptr<panels::MonitorSource> monitors,
                     BubbleHooks hooks)
    : store_(std::move(settings)),
      bubble_(*store_),
      monitors_(std::move(monitors)),
      hooks_(std::move(hooks)),
      trays_(std::make_unique<TrayPanels>(*this)) {
  trays_->on_end_capture([this] { end_capture(); });
}

GtkBubble::~GtkBubble() {
  // The timer and the screen handlers carry a plain pointer to this object, so they must be gone
  // before it is.
  if (timer_) g_source_remove(timer_);
  for (const gulong id : screen_handlers_) g_signal_handler_disconnect(screen_, id);
  if (menu_) gtk_widget_destroy(menu_);
  // The trays read the bubbles while they end.
  trays_.reset();
}

void GtkBubble::post_install(panels::BubbleEmit emit) {
  post_main([weak = weak_from_this(), emit = std::move(emit)]() mutable {
    if (auto self = weak.lock()) self->install(std::move(emit));
  });
}

void GtkBubble::post_feed(std::string feed) {
  post_main([weak = weak_from_this(), feed = std::move(feed)] {
    if (auto self = weak.lock()) self->set_feed(feed);
  });
}

// A second call only replaces the emit function; the signals and the settings observer are
// connected once.
void GtkBubble::install(panels::BubbleEmit emit) {
  emit_ = std::move(emit);
  if (installed_) return;
  installed_ = true;
  // The starting value against which enabled_changed() decides whether there is something to
  // report.
  last_enabled_ = bubble_.enabled();
  if ((screen_ = gdk_screen_get_default())) {
    for (const char* signal : {"monitors-changed", "size-changed"})
      screen_handlers_.push_back(g_signal_connect_swapped(
          screen_, signal, G_CALLBACK(+[](GtkBubble* self) { self->screens_changed(); }), this));
  }
  // A change of any bubble setting, by the menu, a drag or the page, lays
  // the bubbles out again. The page's switch is written off the main
  // thread, so the bubble always hears of changes on the main loop.
  store_->observe([weak = weak_from_this()](const std::string& key) {
    // Other settings share the store, and only keys with this prefix concern the bubble.
    if (!key.starts_with("VelmarBubble")) return;
    const bool switched = key == panels::bubble_keys::kEnabled;
    // What the lists show changed: every tray is rebuilt.
    const bool lists = key == panels::bubble_keys::kListOpen || key == panels::bubble_keys::kShowInbox ||
                       key == panels::bubble_keys::kShowNext || key == panels::bubble_keys::kNextProjects;
    post_main([weak, switched, lists] {
      auto self = weak.lock();
      if (!self) return;
      if (switched)
        self->enabled_changed();
      else
        self->refresh();
      if (lists) self->trays_->reload();
    });
  });
  refresh();
}

// The timer runs only while the bubble is enabled and the application is not active. A missing
// hook counts as not active, so polling goes on.
void GtkBubble::update_coverage_timer() {
  const bool wanted = installed_ && bubble_.enabled() && !(hooks_.app_active && hooks_.app_active());
  if (wanted && !timer_) {
    timer_ = g_timeout_add(kVisibilityCheckMs, [](gpointer self) -> gboolean {
      static_cast<GtkBubble*>(self)->update_visibility();
      return G_SOURCE_CONTINUE;
    }, this);
  } else if (!wanted && timer_) {
    // This can run inside the timer's own callback, by way of update_visibility(). GLib does not
    // revive a removed source when its callback then returns G_SOURCE_CONTINUE.
    g_source_remove(timer_);
    timer_ = 0;
  }
}

void GtkBubble::screens_changed() { refresh(); }

void GtkBubble::app_activity_changed() {
  // Asked once the window system has finished telling of the change.
  post_main([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->refresh();
  });
}

void GtkBubble::set_feed(const std::string& feed) {
  // A feed that arrives before install() is dropped, not kept for later.
  if (!installed_ || !is_valid_utf8(feed)) return;
  // Anything but an object leaves the lists as they were, undrawn.
  if (!feed_.accept(feed)) return;
  // A destination the new feed no longer offers falls back to the Inbox.
  if (target_ && !panels::destination_exists(feed_, *target_)) target_.reset();
  trays_->reload();
}

const Json& GtkBubble::feed() const {
  // Static, so the returned reference stays valid when there is no feed yet.
  static const Json none = Json::object();
  return feed_.has_feed() ? feed_.feed() : none;
}

std::vector<std::string> GtkBubble::next_filter() const {
  return panels::next_project_filter(feed_, store_->get(panels::bubble_keys::kNextProjects));
}

void GtkBubble::set_enabled(bool enabled) { bubble_.set_enabled(enabled); }

void GtkBubble::enabled_changed() {
  refresh();
  const bool now = bubble_.enabled();
  // Writing the value the switch already had refreshes the bubbles but sends no second report.
  if (now == last_enabled_) return;
  last_enabled_ = now;
  emit("enabled-changed", Json{{"enabled", now}});
}

void GtkBubble::emit(const char* kind, const Json& payload) {
  if (!emit_) return;
  std::string text;
  try {
    text = payload.dump();
  } catch (const Json::type_error&) {
    // Text that is not UTF-8 cannot be written as JSON: the report is dropped.
    return;
  }
  // The text lives only until this function returns, so the receiver must copy what it wants to
  // keep.
  emit_(kind, text.c_str());
}

// Falls back to the main monitor when the key's display is gone, and to nothing when there is no
// main monitor either.
std::optional<panels::Monitor> GtkBubble::monitor_for(const std::string& key) {
  const auto all = monitors_->monitors();
  for (const auto& m : all)
    if (m.key == key) return m;
  if (const auto* main = panels::main_monitor(all)) return *main;
  return std::nullopt;
}

std::unique_ptr<BubbleView> GtkBubble::make_view(const std::string& key, double side) {
  auto view = std::make_unique<BubbleView>();
  view->owner = this;
  view->display_key = key;
  view->side = side;
  attach_bubble_window(*view);
  return view;
}

// Reuses the window of a display that already has one, creates those that are new and drops those
// whose display is no longer chosen. It moves windows but does not show them; that is left to
// update_visibility().
void GtkBubble::layout() {
  const double side = bubble_.side();
  const std::string corner = bubble_.corner();
  const auto centres = bubble_.centres();
  const std::string any = bubble_.any_display_centre();
  const double height = monitors_->desktop_height();
  std::set<std::string> seen;
  for (const auto& monitor : panels::target_monitors(monitors_->monitors(), bubble_.selected_displays())) {
    seen.insert(monitor.key);
    // For a display met for the first time this inserts an empty pointer, which the next line
    // fills.
    auto& view = views_[monitor.key];
    if (!view) view = make_view(monitor.key, side);
    view->side = side;
    view->origin = corner == "free" ? panels::free_origin(monitor, centres, any, side)
                                    : panels::corner_origin(corner, monitor.visible, side);
    place_floating_window(view->window, {view->origin.x, view->origin.y, side, side}, height);
    reshape_bubble_window(*view);
    gtk_widget_queue_draw(view->window);
  }
  // The trays are cut down to the same set of displays, so none outlives its bubble.
  std::erase_if(views_, [&](const auto& entry) { return !seen.contains(entry.first); });
  trays_->keep_only(seen);
}

// Three answers: none when the application is not shown, one when its display is known, and all
// when it is shown but its display cannot be told. In the last case every bubble gives way.
std::set<std::string> GtkBubble::displays_in_use() {
  if (!hooks_.app_shown || !hooks_.app_shown()) return {};
  if (std::string key = hooks_.app_display ? hooks_.app_display() : ""; !key.empty()) return {key};
  std::set<std::string> all;
  for (const auto& m : monitors_->monitors()) all.insert(m.key);
  return all;
}

void GtkBubble::update_visibility() {
  update_coverage_timer();
  const auto in_use = displays_in_use();
  // With the application on display A of A and B, only A's bubble hides. If hiding everywhere is
  // set, B's goes too. A pending look after restore_app() hides both.
  const bool hide_all =
      !bubble_.enabled() || looks_pending_ > 0 || (bubble_.hide_everywhere() && !in_use.empty());
  for (auto& [key, view] : views_) {
    // A pressed bubble is left on screen even when it should hide, so a drag is not cut off; a
    // later pass hides it.
    const bool show = !hide_all && !in_use.contains(key);
    if (show && !gtk_widget_get_visible(view->window)) {
      gtk_widget_show(view->window);
      // Window managers may place a window where they like on its first
      // mapping; it goes where the layout put it.
      place_floating_window(view->window, {view->origin.x, view->origin.y, view->side, view->side},
                            monitors_->desktop_height());
    } else if (!show && gtk_widget_get_visible(view->window) && !view->pressed) {
      gtk_widget_hide(view->window);
    }
  }
  // A capture whose bubble went away, or whose display did, is abandoned.
  if (const auto open = trays_->capture_key(); open && !bubble_visible(*open)) clear_capture();
  trays_->update();
}

// Layout comes first, so a window about to be shown already has its origin.
void GtkBubble::refresh() {
  if (!installed_) return;
  // A bubble being dragged keeps following the pointer.
  for (const auto& [key, view] : views_)
    if (view->pressed) return;
  layout();
  update_visibility();
}

GtkWidget* GtkBubble::window_for(const std::string& key) const {
  auto it = views_.find(key);
  return it == views_.end() ? nullptr : it->second->window;
}

// The disc is the window's square less the inset on each side, so an inset of 4 would turn a side
// of 60 into 52.
std::optional<panels::Rect> GtkBubble::bubble_disc(const std::string& key) const {
  auto it = views_.find(key);
  if (it == views_.end()) return std::nullopt;
  const auto& v = *it->second;
  return panels::Rect{v.origin.x + panels::kBubbleInset, v.origin.y + panels::kBubbleInset,
                      v.side - 2 * panels::kBubbleInset, v.side - 2 * panels::kBubbleInset};
}

bool GtkBubble::bubble_visible(const std::string& key) const {
  GtkWidget* w = window_for(key);
  return w && gtk_widget_get_visible(w);
}

std::vector<std::string> GtkBubble::display_keys() const {
  std::vector<std::string> keys;
  for (const auto& [key, view] : views_) keys.push_back(key);
  return keys;
}

// The bubbles' windows may still report while the bubble ends, after its trays.
void GtkBubble::bubble_moved(const std::string& key) {
  // unique_ptr::reset() clears the pointer before it deletes, so this check also holds while the
  // trays are being destroyed.
  if (trays_) trays_->layout(key);
}

void GtkBubble::pointer_inside(const std::string& key, bool inside) {
  if (trays_) trays_->pointer_inside(key, inside);
}

std::optional<Point> GtkBubble::pointer_location() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &x, &y);
  return panels::point_from_gdk({double(x), double(y)}, monitors_->desktop_height());
}

void GtkBubble::open_file(const std::string& path) {
  restore_app();
  emit("open-file", Json{{"path", path}});
}

void GtkBubble::open_view(const std::string& view) {
  restore_app();
  emit("open-view", Json{{"view", view}});
}

void GtkBubble::toggle_list() { bubble_.toggle_list(); }

void GtkBubble::resize_tray(double width, double height) {
  bubble_.resize_tray(width, height);
  // Hidden trays are skipped here.
  for (const auto& key : display_keys())
    if (GtkWidget* tray = trays_->tray_window(key); tray && gtk_widget_get_visible(tray)) trays_->layout(key);
}

void GtkBubble::choose_all_projects() { store_->set(panels::bubble_keys::kNextProjects, nullptr); }

void GtkBubble::toggle_project_filter(const std::string& id) {
  // Toggling starts from the filter as resolved against the feed, not from the raw stored value.
  store_->set(panels::bubble_keys::kNextProjects, panels::toggled_filter(next_filter(), id));
}

// At most one capture is open. Pressing the same display's bubble closes it; pressing B while A is
// open ends A's capture first and then starts B's.
void GtkBubble::toggle_capture(const std::string& key) {
  const auto open = trays_->capture_key();
  if (open && *open == key) {
    end_capture();
    return;
  }
  if (open) end_capture();
  // Every capture starts at the Inbox, and ends a confirmation showing.
  target_.reset();
  trays_->set_confirm_key(std::nullopt);
  trays_->set_capture_key(key);
  trays_->focus_field(key);
}

void GtkBubble::clear_capture() {
  const auto open = trays_->capture_key();
  if (!open) return;
  // The key goes before the field is emptied. If emptying it reports a lost focus,
  // capture_focus_lost() then finds no open capture and does not start over.
  trays_->clear_capture_key();
  trays_->clear_field(*open);
}

void GtkBubble::end_capture() {
  const auto open = trays_->capture_key();
  if (!open) return;
  // Asked before clearing, because clearing the field takes the typing focus away and the answer
  // would change.
  const bool focused = trays_->tray_is_active(*open);
  clear_capture();
  if (focused) trays_->hide_tray_now(*open);
  trays_->update();
}

// A late report for another display, or one after the capture has ended, is ignored. Unlike
// end_capture(), this does not hide the tray at once.
void GtkBubble::capture_focus_lost(const std::string& key) {
  const auto open = trays_->capture_key();
  if (!open || *open != key) return;
  clear_capture();
  trays_->update();
}

void GtkBubble::submit_capture(const std::string& text, bool open) {
  // The request and the key are taken before end_capture(), which empties the field and forgets
  // the key the confirmation needs.
  const Json request = panels::capture_request(text, open, target_);
  const auto key = trays_->capture_key();
  end_capture();
  if (open) {
    restore_app();
  } else if (key) {
    trays_->set_confirm_key(*key);
    // A later add does not extend this one's confirmation.
    auto clear = [weak = weak_from_this(), key = *key] {
      auto self = weak.lock();
      // After an add on A and then one on B, A's timer finds B's key and leaves it alone. After
      // two adds on A, the first timer already clears the mark.
      if (self && self->trays_->confirm_key() == key) self->trays_->set_confirm_key(std::nullopt);
    };
    run_after(panels::capture::kConfirmMs, std::move(clear));
  }
  emit("create-file", request);
}

// The hook, where given, replaces the GLib timer altogether.
void GtkBubble::run_after(unsigned ms, std::function<void()> fn) {
  if (hooks_.after) {
    hooks_.after(ms, std::move(fn));
    return;
  }
  // The function is held on the heap until the source goes; the destroy callback frees it, whether
  // the timer fired or was removed first.
  auto* held = new std::function<void()>(std::move(fn));
  g_timeout_add_full(G_PRIORITY_DEFAULT, ms, [](gpointer data) -> gboolean {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
  }, held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkBubble::choose_destination(std::optional<panels::CaptureDestination> target) {
  target_ = std::move(target);
  trays_->refresh_placeholders();
}

// Hides at once, a pressed bubble included, without going through the rules in
// update_visibility().
void GtkBubble::hide_bubbles() {
  for (auto& [key, view] : views_) gtk_widget_hide(view->window);
  trays_->hide_all_now();
  clear_capture();
  trays_->update();
}

void GtkBubble::restore_app() {
  hide_bubbles();
  // A count rather than a flag, because restores can overlap: two within the wait make it 2, the
  // first check brings it to 1 and the bubbles stay hidden, and only the second lets them return.
  ++looks_pending_;
  run_after(kRestoreCheckMs, [weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      // Lowered before refresh(), which would otherwise still hide the bubbles.
      --self->looks_pending_;
      self->refresh();
    }
  });
  if (hooks_.restore_app) hooks_.restore_app();
}

// Starts from the stored centres, so displays without a bubble at the moment keep theirs. A null
// key leaves no display out.
void GtkBubble::remember_free_centres_except(const std::string* key) {
  auto centres = bubble_.centres();
  for (const auto& [k, view] : views_)
    if (!key || k != *key) centres[k] = panels::point_text(panels::centre_of(view->origin, view->side));
  bubble_.set_centres(centres);
}

void GtkBubble::view_dragged_to(const std::string& key, Point origin) {
  auto centres = bubble_.centres();
  // The centre is stored, not the origin, so a later change of size grows or shrinks the bubble
  // around the same middle. An origin of 100, 200 with a side of 60 is kept as 130, 230.
  centres[key] = panels::point_text(panels::centre_of(origin, bubble_.side()));
  bubble_.set_centres(centres);
  if (bubble_.corner() != "free") {
    // The other displays' bubbles stay exactly where they are, now as
    // free positions.
    remember_free_centres_except(&key);
    // Switched last, so by the time the corner reads as free, the centres of the other bubbles are
    // stored.
    bubble_.set_corner("free");
  }
}

// Passes the effects of a menu choice on to the bubble. It keeps a reference, so it must not
// outlive the bubble; show_menu() makes one for the length of a single choice.
struct GtkBubble::MenuEffects : panels::MenuEffects {
  explicit MenuEffects(GtkBubble& bubble) : bubble(bubble) {}
  void remember_free_centres() override { bubble.remember_free_centres_except(nullptr); }
  void apply_settings() override { bubble.refresh(); }
  void redraw_all() override {
    for (auto& [key, view] : bubble.views_) {
      reshape_bubble_window(*view);
      gtk_widget_queue_draw(view->window);
    }
  }
  void refresh() override { bubble.refresh(); }
  void reload_trays() override { bubble.trays_->reload(); }
  void turn_off() override { bubble.set_enabled(false); }
  void restore_app() override { bubble.restore_app(); }
  GtkBubble& bubble;
};

void GtkBubble::show_menu(const std::string& key, const GdkEvent* trigger) {
  // Built afresh each time, so every mark shows the current setting.
  if (menu_) gtk_widget_destroy(menu_);
  menu_model_ = panels::build_bubble_menu(bubble_, monitors_->monitors(), bubble_menu_platform());
  menu_ = build_gtk_bubble_menu(menu_model_, [this](const panels::MenuItem& item) {
    MenuEffects effects(*this);
    // The monitors are read again here, as they may have changed while the menu was open.
    panels::choose(item, bubble_, monitors_->monitors(), effects);
  });
  // The deactivate signal does not say which bubble the menu belonged to, so menu_closed() looks
  // it up by this key.
  menu_key_ = key;
  g_signal_connect_swapped(menu_, "deactivate", G_CALLBACK(+[](GtkBubble* self) { self->menu_closed(); }), this);
  auto it = views_.find(key);
  if (it == views_.end()) return;
  it->second->menu_open = true;
  gtk_widget_queue_draw(it->second->window);
  gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger);
}

void GtkBubble::menu_closed() {
  auto it = views_.find(menu_key_);
  // The display may have gone while the menu was open, and its view with it.
  if (it == views_.end()) return;
  auto& view = *it->second;
  view.menu_open = false;
  // No leave event arrives while the menu holds the pointer, so whether the
  // pointer is still over the bubble is asked now.
  if (GdkWindow* w = gtk_widget_get_window(view.window)) {
    int x = 0, y = 0;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(w)));
    gdk_window_get_device_position(w, pointer, &x, &y, nullptr);
    // The position is relative to the window and the far edges are excluded: with a width of 60, x
    // from 0 to 59 is inside.
    view.hovered = x >= 0 && y >= 0 && x < gdk_window_get_width(w) && y < gdk_window_get_height(w);
  }
  gtk_widget_queue_draw(view.window);
}

}  // namespace velmar::platform
