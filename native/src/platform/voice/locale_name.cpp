#include "platform/voice/locale_name.hpp"

#include <cstdlib>

namespace velmar::voice_native {

std::string current_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string locale(value);
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") return {};
    return locale;
  }
  return {};
}

std::string language_of(const std::string& locale) { return locale.substr(0, locale.find_first_of("_-")); }

}  // namespace velmar::voice_native
