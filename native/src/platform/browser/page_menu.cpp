#include "platform/browser/page_menu.hpp"

namespace velmar::platform {

namespace {

struct ChosenItem {
  browser::PageHooks* hooks;
  int tag;
};

bool holds_action(WebKitContextMenu* menu, WebKitContextMenuAction action) {
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
    if (webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)) == action) return true;
  return false;
}

void on_menu_item_activated(GSimpleAction* action, GVariant*, gpointer data) {
  const auto* chosen = static_cast<const ChosenItem*>(data);
  GVariant* state = g_action_get_state(G_ACTION(action));
  const bool was_on = state && g_variant_get_boolean(state);
  if (state) g_variant_unref(state);
  if (chosen->hooks->menu_chosen) chosen->hooks->menu_chosen(chosen->tag, was_on);
}

// A stateful action shows as a check item with its state as the mark.
WebKitContextMenuItem* action_item(const browser::PageMenuItem& item, bool checkable, browser::PageHooks* hooks) {
  const std::string name = "velmar-menu-" + std::to_string(item.tag);
  GSimpleAction* action = checkable ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                                                   g_variant_new_boolean(item.checked))
                                    : g_simple_action_new(name.c_str(), nullptr);
  g_signal_connect_data(action, "activate", G_CALLBACK(on_menu_item_activated), new ChosenItem{hooks, item.tag},
                        [](gpointer p, GClosure*) { delete static_cast<ChosenItem*>(p); }, GConnectFlags(0));
  WebKitContextMenuItem* made = webkit_context_menu_item_new_from_gaction(G_ACTION(action), item.title.c_str(), nullptr);
  g_object_unref(action);
  return made;
}

WebKitContextMenuItem* menu_item(const browser::PageMenuItem& item, browser::PageHooks* hooks) {
  if (item.tag == browser::kMenuProjectHolder) {
    WebKitContextMenu* sub = webkit_context_menu_new();
    for (const browser::PageMenuItem& project : item.submenu)
      webkit_context_menu_append(sub, action_item(project, true, hooks));
    return webkit_context_menu_item_new_with_submenu(item.title.c_str(), sub);
  }
  return action_item(item, item.tag == browser::kMenuQuickLink, hooks);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
  auto* hooks = static_cast<browser::PageHooks*>(data);
  if (!hooks->context_menu) return FALSE;
  const browser::MenuContext context{holds_action(menu, WEBKIT_CONTEXT_MENU_ACTION_COPY),
                                     holds_action(menu, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD)};
  const std::vector<browser::PageMenuItem> items = hooks->context_menu(context);
  if (items.empty()) return FALSE;
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  for (const browser::PageMenuItem& item : items) webkit_context_menu_append(menu, menu_item(item, hooks));
  return FALSE;  // the view shows the menu
}

}  // namespace

void connect_page_menu(WebKitWebView* view, browser::PageHooks* hooks) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), hooks);
}

}  // namespace velmar::platform
