#pragma once
// The user agent of the browser's views: a current desktop engine of the
// same family, fixed, so sites serve their ordinary desktop pages.
#include <string>

namespace velmar::browser {

inline std::string safari_user_agent() {
  return "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15";
}

}  // namespace velmar::browser
