/*
 * Keeps a toolbar and a tray window per bubble key, made when first wanted, and decides when they
 * show and where they sit. Hover, capture, confirm and feed changes end in update(), which works
 * out what is wanted for each displayed bubble, creates what is lacking, lays it out and then
 * fades it in or out. Tray heights come from the built list, so rebuild() has to run before
 * layout(). The two maps own the attachments, and the window callbacks hold plain pointers to
 * them.
 */
#include "platform/panels/tray_panels.hpp"

#include "panels/tray_layout.hpp"
#include "platform/panels/attachment_window.hpp"
#include "platform/panels/capture_view.hpp"
#include "platform/panels/floating_window.hpp"
#include "platform/panels/gtk_bubble.hpp"
#include "platform/panels/tray_list_text.hpp"

namespace velmar::platform {

using panels::Rect;

namespace {
// The pointer may travel from the bubble to its toolbar this long.
constexpr guint kHoverOutMs = 350;

// Hides without a fade. A running fade is cancelled first, or its timer would go on working on the
// hidden window, and clearing wanted lets the next set_visible() start a new fade in.
void hide_now(Attachment& a) {
  a.wanted = false;
  if (a.fade) {
    g_source_remove(a.fade);
    a.fade = 0;
  }
  gtk_widget_hide(a.window);
}
}  // namespace

TrayPanels::TrayPanels(GtkBubble& owner) : owner_(owner) {}

TrayPanels::~TrayPanels() {
  // The timer's callback holds a plain pointer to this object.
  if (hover_timer_) g_source_remove(hover_timer_);
}

const std::string& TrayPanels::a_key(const Attachment& a) { return a.key; }

Attachment& TrayPanels::toolbar_for(const std::string& key) {
  // The map holds pointers, so an Attachment keeps its address when entries are added, and
  // references to it stay good until its key is erased.
  auto& slot = toolbars_[key];
  if (!slot) {
    slot = std::make_unique<Attachment>();
    slot->panels = this;
    slot->key = key;
    attach_attachment_window(*slot);
  }
  return *slot;
}

Attachment& TrayPanels::tray_for(const std::string& key) {
  auto& slot = trays_[key];
  if (!slot) {
    slot = std::make_unique<Attachment>();
    slot->panels = this;
    slot->key = key;
    slot->keyable = true;
    // Set before rebuild() below, which wraps the rows at this width.
    slot->list_width = owner_.settings().tray_width();
    attach_attachment_window(*slot);
    // The tray takes typing once clicked, never by appearing: the bubble
    // shows while the user works elsewhere.
    gtk_window_set_focus_on_map(GTK_WINDOW(slot->window), FALSE);
    attach_capture_view(*slot);
    // Typing elsewhere abandons the capture.
    g_signal_connect(slot->window, "notify::is-active", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer data) {
      auto& tray = *static_cast<Attachment*>(data);
      // While destinations_open is set, losing the focus does not end the capture.
      if (!gtk_window_is_active(w) && !tray.destinations_open) tray.panels->owner().capture_focus_lost(tray.key);
    }), slot.get());
    // Gives the new tray a real content height before update() lays it out.
    rebuild(*slot);
  }
  return *slot;
}

// Replaces the tray's list from the feed, the filter and the settings, but does not resize the
// window. The content height may have changed, so a layout has to follow, as it does in layout()
// and reload().
void TrayPanels::rebuild(Attachment& tray) {
  const auto& feed = owner_.feed_reader();
  const auto filter = owner_.next_filter();
  auto& s = owner_.settings();
  panels::TrayListInput in{feed.has_feed(),
                           feed.ready(),
                           s.show_inbox(),
                           s.show_next(),
                           feed.inbox_files(),
                           panels::filtered_next_files(feed, filter),
                           !filter.empty(),
                           panels::filter_label(feed, filter),
                           tray.list_width};
  tray.list = panels::build_tray_list(in, tray_text_measure());
  tray.pointer.rebuilt();
  if (tray.window) gtk_widget_queue_draw(tray.window);
}

double TrayPanels::content_height(const std::string& key) {
  auto it = trays_.find(key);
  // A tray that does not exist yet, or lists that are turned off, add no list height; the capture
  // part is counted apart from that.
  const bool lists = owner_.settings().tray_shows_lists() && it != trays_.end();
  return panels::tray_content_height(capture_key_ && *capture_key_ == key, lists,
                                     lists ? it->second->list.content_height : 0);
}

void TrayPanels::layout(const std::string& key) {
  const auto disc = owner_.bubble_disc(key);
  // Without a disc there is nothing to attach to, and the panels stay where they are.
  if (!disc) return;
  const auto monitor = owner_.monitor_for(key);
  const Rect visible = monitor ? monitor->visible : Rect{};
  auto& s = owner_.settings();
  const double width = s.tray_width();
  auto tray = trays_.find(key);
  if (tray != trays_.end() && tray->second->list_width != width) {
    // The rows wrap at the new width before the height is taken.
    tray->second->list_width = width;
    rebuild(*tray->second);
  }
  const auto out = panels::layout_attachments(
      {*disc, visible, width, content_height(key), s.tray_max_height(), s.lists_available()});
  const double desktop = owner_.monitors().desktop_height();
  // The toolbar is placed just when its frame differs, so repeated updates do not move the window
  // needlessly.
  if (auto bar = toolbars_.find(key); bar != toolbars_.end() && bar->second->frame != out.toolbar_panel)
    place_attachment(*bar->second, out.toolbar_panel, desktop);
  if (tray == trays_.end() || !out.tray_panel) return;
  tray->second->align = out.align;
  tray->second->below = out.below;
  place_attachment(*tray->second, *out.tray_panel, desktop);
}

// Compares with the wanted state and not with what is on screen, so an update() in the middle of a
// fade does not restart it. The second branch covers a window that is wanted but has been hidden
// in some other way.
void TrayPanels::set_visible(Attachment* a, bool visible) {
  if (!a) return;
  if (a->wanted != visible) {
    a->wanted = visible;
    fade_attachment(*a, visible);
  } else if (visible && !gtk_widget_get_visible(a->window)) {
    fade_attachment(*a, true);
  }
}

void TrayPanels::update() {
  const bool lists = owner_.settings().tray_shows_lists();
  for (const auto& key : owner_.display_keys()) {
    const bool shown = owner_.bubble_visible(key);
    const bool capturing = capture_key_ && *capture_key_ == key;
    // The tray shows for its lists or for a capture, and a shown tray brings its toolbar along.
    // With the lists off and the capture key on this bubble, both are wanted even without hover.
    const bool tray_wanted = shown && (lists || capturing);
    const bool bar_wanted =
        shown && (tray_wanted || (hover_key_ && *hover_key_ == key) || (confirm_key_ && *confirm_key_ == key));
    // Creates the window just when it is wanted; otherwise an existing one is looked up so that it
    // can be faded out.
    Attachment* bar = bar_wanted ? &toolbar_for(key) : nullptr;
    if (!bar)
      if (auto it = toolbars_.find(key); it != toolbars_.end()) bar = it->second.get();
    Attachment* tray = tray_wanted ? &tray_for(key) : nullptr;
    if (!tray)
      if (auto it = trays_.find(key); it != trays_.end()) tray = it->second.get();
    if (bar) gtk_widget_queue_draw(bar->window);
    // Comes after the windows are created, because layout() places existing ones, and before
    // set_visible(), so they appear in the right place. When neither is wanted, a panel fades out
    // where it stands.
    if (bar_wanted || tray_wanted) layout(key);
    set_visible(bar, bar_wanted);
    set_visible(tray, tray_wanted);
  }
}

void TrayPanels::reload() {
  for (auto& [key, tray] : trays_) {
    // Rebuilt before update(), whose layout reads the new content heights.
    rebuild(*tray);
    refresh_capture_placeholder(*tray);
  }
  for (auto& [key, bar] : toolbars_) gtk_widget_queue_draw(bar->window);
  update();
}

// Entering takes effect at once, while leaving waits for the timer. Any call cancels a pending
// timer, so coming back in time keeps the toolbar up.
void TrayPanels::pointer_inside(const std::string& key, bool inside) {
  if (hover_timer_) {
    g_source_remove(hover_timer_);
    hover_timer_ = 0;
  }
  if (inside) {
    if (hover_key_ != key) {
      hover_key_ = key;
      update();
    }
    return;
  }
  // Copied, because the caller's string may be gone when the timer fires.
  hover_timer_key_ = key;
  hover_timer_ = g_timeout_add(kHoverOutMs, [](gpointer data) -> gboolean {
    auto* self = static_cast<TrayPanels*>(data);
    // The source ends when this callback returns, so its id is cleared first; otherwise a later
    // g_source_remove() would be given a stale id.
    self->hover_timer_ = 0;
    self->hover_timer_fired(self->hover_timer_key_);
    return G_SOURCE_REMOVE;
  }, this);
}

void TrayPanels::hover_timer_fired(const std::string& key) {
  // Asks where the pointer really is, as it may have gone from the bubble to the toolbar. An
  // unknown position counts as outside.
  const auto at = owner_.pointer_location();
  const double desktop = owner_.monitors().desktop_height();
  const auto over = [&](GtkWidget* w) {
    return w && gtk_widget_get_visible(w) && at && panels::contains(floating_window_frame(w, desktop), *at);
  };
  // The tray is not asked: while it shows it keeps the toolbar up itself.
  if (over(owner_.window_for(key)) || over(toolbar_window(key))) return;
  // Another bubble may have taken the hover since. If the pointer enters B before A reports its
  // leave, A's timer finds B here and leaves B's toolbar up.
  if (hover_key_ == key) {
    hover_key_.reset();
    update();
  }
}

// Erasing an entry destroys its Attachment, so references and item pointers got for that key must
// not be used afterwards.
void TrayPanels::keep_only(const std::set<std::string>& keys) {
  std::erase_if(toolbars_, [&](const auto& e) { return !keys.contains(e.first); });
  std::erase_if(trays_, [&](const auto& e) { return !keys.contains(e.first); });
}

void TrayPanels::set_capture_key(std::optional<std::string> key) {
  capture_key_ = std::move(key);
  // Opens the tray of the new key if its bubble is shown, and lets the tray of the former key fade
  // unless the lists keep it up.
  update();
}

void TrayPanels::set_confirm_key(std::optional<std::string> key) {
  confirm_key_ = std::move(key);
  update();
}

// Lasts until the next update(), which fades the tray in again if it is still wanted.
void TrayPanels::hide_tray_now(const std::string& key) {
  if (auto it = trays_.find(key); it != trays_.end()) hide_now(*it->second);
}

void TrayPanels::hide_all_now() {
  // A timer left running could call update() later and bring panels back. The capture and confirm
  // keys are kept.
  if (hover_timer_) {
    g_source_remove(hover_timer_);
    hover_timer_ = 0;
  }
  hover_key_.reset();
  for (auto* panels : {&toolbars_, &trays_})
    for (auto& [key, a] : *panels) hide_now(*a);
}

void TrayPanels::refresh_placeholders() {
  for (auto& [key, tray] : trays_) refresh_capture_placeholder(*tray);
}

void TrayPanels::clear_field(const std::string& key) {
  if (auto it = trays_.find(key); it != trays_.end()) clear_capture_field(*it->second);
}

// Does nothing without a tray, so for a new capture set_capture_key() has to come first, as its
// update() creates the tray.
void TrayPanels::focus_field(const std::string& key) {
  auto it = trays_.find(key);
  if (it == trays_.end()) return;
  refresh_capture_placeholder(*it->second);
  focus_capture_field(*it->second);
}

bool TrayPanels::tray_is_active(const std::string& key) const {
  auto it = trays_.find(key);
  return it != trays_.end() && gtk_window_is_active(GTK_WINDOW(it->second->window));
}

GtkWidget* TrayPanels::capture_field(const std::string& key) const {
  auto it = trays_.find(key);
  return it == trays_.end() ? nullptr : it->second->capture_field;
}

GtkWidget* TrayPanels::toolbar_window(const std::string& key) const {
  auto it = toolbars_.find(key);
  return it == toolbars_.end() ? nullptr : it->second->window;
}

GtkWidget* TrayPanels::tray_window(const std::string& key) const {
  auto it = trays_.find(key);
  return it == trays_.end() ? nullptr : it->second->window;
}

// The pointer leads into the tray itself: rebuild() replaces the items behind it, and erasing the
// key ends its life.
const std::vector<panels::TrayItem>* TrayPanels::tray_items(const std::string& key) const {
  auto it = trays_.find(key);
  return it == trays_.end() ? nullptr : &it->second->list.items;
}

int TrayPanels::resize_highlight(const std::string& key) const {
  auto it = trays_.find(key);
  if (it == trays_.end()) return 0;
  return it->second->highlighted_edges();
}

GdkRectangle TrayPanels::capture_area(const std::string& key) const {
  auto it = trays_.find(key);
  // An empty rectangle stands for no tray. Otherwise the area starts at the card's corner and
  // spans its width, with fractions cut off.
  if (it == trays_.end()) return {};
  const Rect c = it->second->card();
  const double h = it->second->capture_height();
  return {int(c.x), int(c.y), int(c.width), int(h)};
}

}  // namespace velmar::platform
