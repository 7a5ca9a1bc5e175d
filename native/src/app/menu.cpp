/*
 * Builds the application menu from GTK actions and menu models, and turns each choice into an
 * event or a call. An activated menu action reaches handle_menu_event by its name; while the page
 * records a shortcut, a re-bindable one is only reported. The editing items and the about box
 * bypass that path and act at once. MenuAcceleratorState links the parts: install_menu fills and
 * registers it, and until then menu_set_accelerators changes nothing. Its labels map is also the
 * list of ids that may be recorded or re-bound.
 */
#include "app/menu.hpp"

#include <array>
#include <cstdio>

#include <webkit2/webkit2.h>

#include "app/quit_hold.hpp"
#include "browser/edit_history.hpp"
#include "config/app_config.hpp"
#include "platform/accelerator.hpp"

namespace velmar::app {

namespace {
using catalogue::EventTarget;

// The id is both the action name and the key that handle_menu_event compares. A rebindable item
// goes into the labels map, which admits it to recording and to menu_set_accelerators.
struct Item {
  const char* id;
  const char* label;
  const char* accelerator;  // nullptr: none
  bool rebindable;
};

// These labels only fill the labels map; the text the user sees is written again where
// install_menu builds the menu, so a renamed item needs both places changed. The quit item has a
// shortcut but is not rebindable, so it keeps acting while a shortcut is being recorded.
constexpr std::array<Item, 9> kActionItems{{
    {"today", "Today", nullptr, false},
    {"settings", "Settings...", "CmdOrCtrl+,", true},
    {"shortcuts", "Keyboard Shortcuts…", "CmdOrCtrl+/", true},
    {"connect-skool", "Connect Skool community...", nullptr, false},
    {"app-quit", "Quit Velmar", "CmdOrCtrl+Q", false},
    {"app-undo", "Undo", "CmdOrCtrl+Z", true},
    {"app-redo", "Redo", "CmdOrCtrl+Shift+Z", true},
    {"view-editor", "Editor", nullptr, true},
    {"view-planner", "Planner", nullptr, true},
}};
constexpr Item kBoardItem{"view-board", "Board", nullptr, true};

EventTarget main_view() { return EventTarget::webview(std::string(config::kMainWindow.label)); }

void set_accels(GtkApplication* gtk_app, const std::string& id, const char* accel) {
  const std::string action = "app." + id;
  const char* accels[] = {accel, nullptr};
  // With no accelerator, accels + 1 points at the closing null, which GTK reads as an empty list,
  // and the action loses its shortcuts.
  gtk_application_set_accels_for_action(gtk_app, action.c_str(), accel ? accels : accels + 1);
}

void append_item(GMenu* menu, const char* label, const char* id) {
  const std::string action = std::string("app.") + id;
  g_menu_append(menu, label, action.c_str());
}

// Editing items act on the focused web view through its own editing
// commands; they carry no global accelerator so text fields keep theirs.
void append_editing_item(GMenu* menu, const char* label, const char* id, const char* accel_shown) {
  GMenuItem* item = g_menu_item_new(label, (std::string("app.") + id).c_str());
  g_menu_item_set_attribute(item, "accel", "s", accel_shown);
  g_menu_append_item(menu, item);
  g_object_unref(item);
}

// One callback serves every item built from the tables as well as the Skool check item, telling
// them apart by action name. The App pointer was stored when the signal was connected, so the App
// must outlive the actions.
void on_menu_activate(GSimpleAction* action, GVariant*, gpointer data) {
  auto* app = static_cast<App*>(data);
  const std::string id = g_action_get_name(G_ACTION(action));
  if (id == "skool-enabled") {
    // A check item flips its mark before its action runs.
    if (auto state = app->states().try_get<MenuAcceleratorState>(); state && state->skool_posting)
      state->skool_posting->flip();
  }
  handle_menu_event(*app, id);
}

// Does nothing when there is no active window or the focused widget is not a web view. Select All
// is the fallback of the chain below, so a new editing id needs its own branch before it.
void on_editing(GSimpleAction* action, GVariant*, gpointer) {
  GtkApplication* gtk_app = GTK_APPLICATION(g_application_get_default());
  GtkWindow* window = gtk_application_get_active_window(gtk_app);
  GtkWidget* focus = window ? gtk_window_get_focus(window) : nullptr;
  if (!focus || !WEBKIT_IS_WEB_VIEW(focus)) return;
  const std::string id = g_action_get_name(G_ACTION(action));
  const char* command = id == "edit-cut" ? WEBKIT_EDITING_COMMAND_CUT
                        : id == "edit-copy" ? WEBKIT_EDITING_COMMAND_COPY
                        : id == "edit-paste" ? WEBKIT_EDITING_COMMAND_PASTE
                                             : WEBKIT_EDITING_COMMAND_SELECT_ALL;
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), command);
}

void on_about(GSimpleAction*, GVariant*, gpointer) {
  GtkApplication* gtk_app = GTK_APPLICATION(g_application_get_default());
  // The temporary strings live until the end of this full expression, so their c_str() pointers
  // hold for the whole call. The final nullptr ends the property list.
  gtk_show_about_dialog(gtk_application_get_active_window(gtk_app), "program-name", "Velmar", "version",
                        std::string(config::kVersion).c_str(), "comments",
                        std::string(config::kDescription).c_str(), nullptr);
}

// Passing a state makes a check item, and the action takes over that floating GVariant. The action
// map keeps its own reference, which is why the local one is dropped at the end.
void add_action(GtkApplication* gtk_app, const char* id, GCallback cb, gpointer data, GVariant* state = nullptr) {
  GSimpleAction* action = state ? g_simple_action_new_stateful(id, nullptr, state) : g_simple_action_new(id, nullptr);
  g_signal_connect(action, "activate", cb, data);
  g_action_map_add_action(G_ACTION_MAP(gtk_app), G_ACTION(action));
  g_object_unref(action);
}

// An id with no action is ignored. The cast to GSimpleAction holds because add_action creates
// nothing else.
void set_enabled(GtkApplication* gtk_app, const char* id, bool enabled) {
  GAction* action = g_action_map_lookup_action(G_ACTION_MAP(gtk_app), id);
  if (action) g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
}

class ActionItem final : public skool::MenuItem {
 public:
  ActionItem(GtkApplication* gtk_app, const char* id) : gtk_app_(gtk_app), id_(id) {}
  // The qualified name is needed: inside the class a plain set_enabled would find this member, not
  // the free function. The same goes for ActionCheckItem.
  void set_enabled(bool enabled) override { velmar::app::set_enabled(gtk_app_, id_, enabled); }

 private:
  GtkApplication* gtk_app_;
  // Not copied, so the id must outlive the object; install_menu passes a string literal.
  const char* id_;
};
}  // namespace

void ActionCheckItem::set_enabled(bool enabled) { velmar::app::set_enabled(gtk_app_, id_, enabled); }

void ActionCheckItem::set_checked(bool checked) {
  // The atomic copy changes first, so checked() gives the new value even before GTK's state
  // follows. Setting the state does not emit "activate", so this cannot run on_menu_activate
  // again.
  mark_.store(checked);
  GAction* action = g_action_map_lookup_action(G_ACTION_MAP(gtk_app_), id_);
  if (action) g_simple_action_set_state(G_SIMPLE_ACTION(action), g_variant_new_boolean(checked));
}

std::atomic<bool>& menu_recording() {
  static std::atomic<bool> recording{false};
  return recording;
}

// The accelerator state is registered as the last step. An invalid default accelerator returns
// early, leaving the actions added so far but no menu bar and no state.
Result<Ok, std::string> install_menu(App& app, GtkApplication* gtk_app) {
  auto state = std::make_shared<MenuAcceleratorState>();
  state->gtk_app = gtk_app;

  auto all_items = std::vector<Item>(kActionItems.begin(), kActionItems.end());
  all_items.push_back(kBoardItem);
  for (const auto& item : all_items) {
    add_action(gtk_app, item.id, G_CALLBACK(on_menu_activate), &app);
    if (item.accelerator) {
      auto accel = gtk_accelerator(item.accelerator);
      if (!accel) return fail(std::string("invalid accelerator for ") + item.id);
      set_accels(gtk_app, item.id, accel->c_str());
    }
    if (item.rebindable) state->labels[item.id] = item.label;
  }
  // Starts unchecked, and both Skool items start disabled. SkoolMenuState gets an object for each
  // of them, through which they can be enabled later.
  add_action(gtk_app, "skool-enabled", G_CALLBACK(on_menu_activate), &app, g_variant_new_boolean(FALSE));
  set_enabled(gtk_app, "skool-enabled", false);
  set_enabled(gtk_app, "connect-skool", false);
  state->skool_posting = std::make_shared<ActionCheckItem>(gtk_app, "skool-enabled");
  auto skool_menu = std::make_shared<skool::SkoolMenuState>();
  skool_menu->install(state->skool_posting, std::make_shared<ActionItem>(gtk_app, "connect-skool"));
  app.states().manage(std::move(skool_menu));
  for (const char* id : {"edit-cut", "edit-copy", "edit-paste", "edit-select-all"})
    add_action(gtk_app, id, G_CALLBACK(on_editing), nullptr);
  add_action(gtk_app, "about", G_CALLBACK(on_about), nullptr);

  GMenu* bar = g_menu_new();
  GMenu* velmar = g_menu_new();
  GMenu* about = g_menu_new();
  append_item(about, "About Velmar", "about");
  GMenu* general = g_menu_new();
  append_item(general, "Today", "today");
  append_item(general, "Settings...", "settings");
  append_item(general, "Keyboard Shortcuts…", "shortcuts");
  GMenu* skool = g_menu_new();
  append_item(skool, "Skool posting", "skool-enabled");
  append_item(skool, "Connect Skool community...", "connect-skool");
  GMenu* quit = g_menu_new();
  append_item(quit, "Quit Velmar", "app-quit");
  // A section without a label is set apart by a separator. Appending takes a reference of its own,
  // so the local one is released here and likewise for the submenus below.
  for (GMenu* section : {about, general, skool, quit}) {
    g_menu_append_section(velmar, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
  }
  GMenu* edit = g_menu_new();
  GMenu* history = g_menu_new();
  append_item(history, "Undo", "app-undo");
  append_item(history, "Redo", "app-redo");
  GMenu* clipboard = g_menu_new();
  append_editing_item(clipboard, "Cut", "edit-cut", "<Primary>x");
  append_editing_item(clipboard, "Copy", "edit-copy", "<Primary>c");
  append_editing_item(clipboard, "Paste", "edit-paste", "<Primary>v");
  append_editing_item(clipboard, "Select All", "edit-select-all", "<Primary>a");
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(history));
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(clipboard));
  g_object_unref(history);
  g_object_unref(clipboard);
  GMenu* view = g_menu_new();
  append_item(view, "Editor", "view-editor");
  append_item(view, "Planner", "view-planner");
  append_item(view, "Board", "view-board");
  g_menu_append_submenu(bar, "Velmar", G_MENU_MODEL(velmar));
  g_menu_append_submenu(bar, "Edit", G_MENU_MODEL(edit));
  g_menu_append_submenu(bar, "View", G_MENU_MODEL(view));
  g_object_unref(velmar);
  g_object_unref(edit);
  g_object_unref(view);
  gtk_application_set_menubar(gtk_app, G_MENU_MODEL(bar));
  g_object_unref(bar);

  app.states().manage(std::move(state));
  return Ok{};
}

void handle_menu_event(App& app, const std::string& id) {
  // Only ids in the labels map are held back while recording; "today", for example, is not in it
  // and still acts. The lock covers just the lookup and is released before emit runs.
  if (menu_recording().load()) {
    auto state = app.states().try_get<MenuAcceleratorState>();
    bool rebindable = false;
    if (state) {
      std::lock_guard lock(state->mutex);
      rebindable = state->labels.count(id) > 0;
    }
    if (rebindable) {
      app.emit("menu-shortcut-recorded", id, main_view());
      return;
    }
  }
  if (id == "app-quit") {
    // When should_quit() says no, the page is only told to show its hint and the program keeps
    // running.
    if (quit_hold::should_quit()) {
      if (auto* shell = app.shell()) shell->request_quit();
    } else {
      app.emit("quit-hold-hint", nullptr, main_view());
    }
  } else if (id == "settings") {
    app.emit("open-settings", nullptr, EventTarget::all());
  } else if (id == "shortcuts") {
    app.emit("open-settings", "shortcuts", EventTarget::all());
  } else if (id == "today") {
    app.emit("toggle-today", nullptr, EventTarget::all());
  } else if (id == "connect-skool") {
    app.emit("open-skool-connect", nullptr, EventTarget::all());
  } else if (id.rfind("view-", 0) == 0) {
    // rfind with position 0 tests the prefix only, and substr(5) removes "view-": "view-board"
    // sends "board".
    app.emit("app-mode", id.substr(5), main_view());
  } else if (id == "app-undo" || id == "app-redo") {
    const char* action = id == "app-undo" ? "undo" : "redo";
    // Undo and redo go two ways, as an event to the main view and as a call into the browser
    // module.
    app.emit("app-edit-history", action, main_view());
    browser::edit_history(app, action);
  } else if (id == "skool-enabled") {
    auto menu = app.states().try_get<skool::SkoolMenuState>();
    // Without a registered SkoolMenuState the setting counts as off.
    const bool enabled = menu && menu->is_enabled();
    skool::apply_skool_menu_state(app, enabled);
    app.emit("skool-enabled-changed", enabled, EventTarget::all());
  }
}

// The flag stays as set until the next call; reporting a recorded shortcut does not clear it.
catalogue::Answer menu_set_recording(catalogue::CommandContext&, const catalogue::CommandArgs& args) {
  menu_recording().store(args.boolean("recording"));
  return Json(nullptr);
}

// Applies a partial update: an id absent from the object keeps its shortcut, and an unknown id is
// skipped. The answer is null in each case, so the page does not learn of a refused accelerator.
// It calls GTK, which is why it is registered as a main-thread command.
catalogue::Answer menu_set_accelerators(catalogue::CommandContext& ctx, const catalogue::CommandArgs& args) {
  auto state = ctx.states().try_get<MenuAcceleratorState>();
  if (!state) return Json(nullptr);
  std::lock_guard lock(state->mutex);
  const auto& accelerators = args.json("accelerators");
  if (!accelerators.is_object()) return Json(nullptr);
  std::size_t seen = 0;
  for (const auto& [id, value] : accelerators.items()) {
    // Unknown ids count too: the 64th entry is still handled, the 65th ends the loop.
    if (++seen > 64) break;
    if (!state->labels.count(id)) continue;
    // Null, and texts over 64 bytes, remove the shortcut. On GTK an empty
    // accelerator list leaves the item answering no key at all.
    const bool present = value.is_string() && value.get_ref<const std::string&>().size() <= 64;
    if (!present) {
      set_accels(state->gtk_app, id, nullptr);
      continue;
    }
    auto accel = gtk_accelerator(value.get_ref<const std::string&>());
    // Unlike null, a text that does not parse leaves the present shortcut in place.
    if (!accel) {
      std::fprintf(stderr, "Velmar: menu accelerator for %s: invalid accelerator %s\n", id.c_str(),
                   value.get_ref<const std::string&>().c_str());
      continue;
    }
    set_accels(state->gtk_app, id, accel->c_str());
  }
  return Json(nullptr);
}

}  // namespace velmar::app
