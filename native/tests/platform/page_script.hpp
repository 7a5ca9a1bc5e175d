#pragma once
// A script run in a real web view from a test, its answer awaited on the
// main loop within the pump's bound.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/gtk_pump.hpp"

namespace velmar::test {

// Evaluates `script` in `view`, in the script world of that name or the
// site's own, and answers its text ("" for a script that failed).
inline std::string evaluate_in_page(WebKitWebView* view, const std::string& script, const char* world = nullptr) {
  std::optional<std::string> out;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, world, nullptr, nullptr,
      [](GObject* v, GAsyncResult* r, gpointer data) {
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(v), r, nullptr);
        g_autofree char* text = value ? jsc_value_to_string(value) : nullptr;
        *static_cast<std::optional<std::string>*>(data) = text ? text : "";
        if (value) g_object_unref(value);
      },
      &out);
  EXPECT_TRUE(pump_until([&] { return out.has_value(); })) << script;
  return out.value_or("");
}

}  // namespace velmar::test
