#pragma once
// The string members at the top of a secret command's JSON body (a PIN, a
// key, the text of a locked file), taken out of the text before the JSON
// parser reads it. The parser keeps the tokens it read in buffers of its own
// and frees them unwiped; a string it never sees leaves no copy there.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmar::catalogue {

// One member taken out; its value is wiped when it is released.
struct TakenString {
  std::string key;
  std::string value;
  TakenString(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  TakenString(TakenString&&) = default;
  TakenString& operator=(TakenString&&) = default;
  ~TakenString();
};

// Decodes each string value of the object's top level, in order, and puts
// `""` and spaces where it stood in `text`. Scanning stops at the first
// thing it does not take (a malformed string, a key with an escape): what
// is left is the parser's to read, or to refuse.
std::vector<TakenString> take_top_level_strings(std::span<char> text);

// Gives each taken value back to its member of the parsed `object`, in
// order, where the parse kept that member.
void put_back(nlohmann::json& object, std::vector<TakenString>& taken);

}  // namespace velmar::catalogue
