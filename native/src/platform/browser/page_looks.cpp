#include "platform/browser/page_looks.hpp"

namespace velmar::platform {

namespace {
constexpr const char* kAppearanceSheet = "velmar-appearance-sheet";
}  // namespace

void set_view_appearance(WebKitWebView* view, browser::Appearance appearance) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (auto* old = static_cast<WebKitUserStyleSheet*>(g_object_get_data(G_OBJECT(view), kAppearanceSheet))) {
    webkit_user_content_manager_remove_style_sheet(content, old);
    g_object_set_data(G_OBJECT(view), kAppearanceSheet, nullptr);
  }
  if (appearance == browser::Appearance::System) return;
  const char* css = appearance == browser::Appearance::Dark ? ":root { color-scheme: dark; }"
                                                            : ":root { color-scheme: light; }";
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(css, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  g_object_set_data_full(G_OBJECT(view), kAppearanceSheet, sheet,
                         [](gpointer p) { webkit_user_style_sheet_unref(static_cast<WebKitUserStyleSheet*>(p)); });
}

}  // namespace velmar::platform
