#include "bridge/answer_body.hpp"

#include "support/json_dump.hpp"
#include "support/json_text.hpp"
#include "support/utf8.hpp"

namespace velmar::bridge {

namespace {

// The first member that is a large, valid UTF-8 text. Invalid bytes stay in
// JSON, whose replacement the page has always seen.
Json* raw_text_member(Json& value, std::string& key) {
  if (!value.is_object()) return nullptr;
  for (auto& [name, member] : value.items()) {
    if (!member.is_string()) continue;
    const auto& text = member.get_ref<const std::string&>();
    if (text.size() >= kRawTextBytes && name.find('\n') == std::string::npos && is_valid_utf8(text)) {
      key = name;
      return &member;
    }
  }
  return nullptr;
}

}  // namespace

AnswerBody answer_body(Json&& value) {
  if (std::string* packed = packed_listing_of(value)) return {std::string(kPackedListingType), std::move(*packed), {}};
  std::string key;
  Json* member = raw_text_member(value, key);
  if (!member) return {"application/json", lossy_dump(value), {}};
  std::string text = std::move(member->get_ref<std::string&>());
  *member = "";
  std::string head = key;
  head.append(1, '\n').append(lossy_dump(value)).append(1, '\n');
  return {std::string(kRawTextType), std::move(head), std::move(text)};
}

}  // namespace velmar::bridge
