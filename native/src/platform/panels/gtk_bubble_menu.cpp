/*
 * Turns the menu's data into GTK widgets, recursing into submenus, and hands an activation back as
 * the item it came from. Each widget with an action holds a pointer to its item, and one heap copy
 * of the callback, owned by the root menu, serves all levels.
 */
#include "platform/panels/gtk_bubble_menu.hpp"

#include <memory>

#include "support/platform_words.hpp"

namespace velmar::platform {
namespace {

using Chosen = std::function<void(const panels::MenuItem&)>;

void on_activate(GtkMenuItem* widget, gpointer data) {
  const auto* item = static_cast<const panels::MenuItem*>(g_object_get_data(G_OBJECT(widget), "velmar-item"));
  if (item) (*static_cast<Chosen*>(data))(*item);
}

// The kind is settled in this order: separator, submenu, plain action. Whatever is left becomes a
// check item, even when it is not checked.
void fill(GtkWidget* shell, const std::vector<panels::MenuItem>& items, Chosen* chosen) {
  for (const auto& item : items) {
    GtkWidget* widget = nullptr;
    if (item.separator()) {
      widget = gtk_separator_menu_item_new();
    } else if (!item.submenu.empty()) {
      widget = gtk_menu_item_new_with_label(item.title.c_str());
      GtkWidget* sub = gtk_menu_new();
      fill(sub, item.submenu, chosen);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
    } else if (item.action == panels::MenuAction::TurnOff || item.action == panels::MenuAction::Show ||
               item.action == panels::MenuAction::ToggleList) {
      widget = gtk_menu_item_new_with_label(item.title.c_str());
    } else {
      widget = gtk_check_menu_item_new_with_label(item.title.c_str());
      gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(widget), item.radio);
      // Set before the handler is connected, so marking is not choosing.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
    }
    gtk_widget_set_sensitive(widget, item.enabled);
    if (!item.tooltip.empty()) gtk_widget_set_tooltip_text(widget, item.tooltip.c_str());
    if (item.action != panels::MenuAction::None) {
      // The pointer leads into the caller's vector, not to a copy, so the items must not be moved
      // or the vector resized while the menu exists.
      g_object_set_data(G_OBJECT(widget), "velmar-item", const_cast<panels::MenuItem*>(&item));
      g_signal_connect(widget, "activate", G_CALLBACK(on_activate), chosen);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
  }
}

}  // namespace

panels::MenuPlatform bubble_menu_platform() { return {false, platform_words::kRecordingsSeeEveryWindow}; }

GtkWidget* build_gtk_bubble_menu(const panels::BubbleMenu& menu, Chosen chosen) {
  GtkWidget* root = gtk_menu_new();
  atk_object_set_name(gtk_widget_get_accessible(root), menu.title.c_str());
  auto* held = new Chosen(std::move(chosen));
  // GObject runs this deleter when the root goes, so the handlers in submenus can share the one
  // callback.
  g_object_set_data_full(G_OBJECT(root), "velmar-chosen", held, [](gpointer p) { delete static_cast<Chosen*>(p); });
  fill(root, menu.items, held);
  gtk_widget_show_all(root);
  return root;
}

}  // namespace velmar::platform
