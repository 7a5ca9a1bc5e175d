#pragma once
// What the interface knows of the page: sent on every change.
#include <string>

#include "support/json.hpp"

namespace velmar::browser {

struct BrowserState {
  std::string url;
  std::string title;
  bool can_go_back = false;
  bool can_go_forward = false;
  bool loading = false;
  bool muted = false;
  bool operator==(const BrowserState&) const = default;
};

// The keys in their fixed order.
inline Json state_json(const BrowserState& s) {
  Json j = Json::object();
  j["url"] = s.url;
  j["title"] = s.title;
  j["canGoBack"] = s.can_go_back;
  j["canGoForward"] = s.can_go_forward;
  j["loading"] = s.loading;
  j["muted"] = s.muted;
  return j;
}

}  // namespace velmar::browser
