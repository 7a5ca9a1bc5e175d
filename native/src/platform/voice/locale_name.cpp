#include "platform/voice/locale_name.hpp"

#include <cstdlib>

#include "support/utf8.hpp"

namespace velmar::voice_native {

std::string current_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string locale(value);
    locale = locale.substr(0, locale.find_first_of(".@"));
    // A name that is not UTF-8 names no installed locale: the C library
    // then runs in the C locale, and so do we.
    if (locale == "C" || locale == "POSIX" || !is_valid_utf8(locale)) return {};
    return locale;
  }
  return {};
}

std::string language_of(const std::string& locale) { return locale.substr(0, locale.find_first_of("_-")); }

}  // namespace velmar::voice_native
