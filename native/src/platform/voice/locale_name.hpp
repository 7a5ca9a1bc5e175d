#pragma once
// The user's language as the environment names it.
#include <string>

namespace velmar::voice_native {

// "en_US" from LC_ALL, LC_MESSAGES or LANG (codeset and modifier dropped);
// empty for the C and POSIX locales, a name that is not UTF-8, or none.
std::string current_locale();
// "en" of "en_US"; empty when there is no locale.
std::string language_of(const std::string& locale);

}  // namespace velmar::voice_native
