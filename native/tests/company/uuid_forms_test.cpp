// UUIDs read from every common text form and written back in one.
#include "company/uuid_forms.hpp"

#include <gtest/gtest.h>

namespace velmar::company {
namespace {

constexpr const char* kCanonical = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(UuidForms, ReadsEveryCommonFormAndWritesTheCanonicalOne) {
  const char* forms[] = {
      "0f8fad5b-d9cb-469f-a165-70867728950e",
      "0F8FAD5B-D9CB-469F-A165-70867728950E",
      "0f8fad5bd9cb469fa16570867728950e",
      "{0f8fad5b-d9cb-469f-a165-70867728950e}",
      "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e",
      "URN:UUID:0F8FAD5B-D9CB-469F-A165-70867728950E",
  };
  for (const char* form : forms) {
    auto id = parse_uuid_text(form);
    ASSERT_TRUE(id) << form;
    EXPECT_EQ(uuid_text(*id), kCanonical) << form;
  }
}

TEST(UuidForms, RefusesWhatIsNoUuid) {
  const char* refused[] = {
      "",
      "0f8fad5b-d9cb-469f-a165-70867728950",    // one digit short
      "0f8fad5b-d9cb-469f-a165-70867728950e0",  // one digit long
      "0f8fad5b_d9cb_469f_a165_70867728950e",
      "0f8fad5b-d9cb-469f-a165-70867728950g",
      "{0f8fad5bd9cb469fa16570867728950e}",  // braces only around the hyphenated form
      "(0f8fad5b-d9cb-469f-a165-70867728950e)",
      "urn:uid:0f8fad5b-d9cb-469f-a165-70867728950e",
      " 0f8fad5b-d9cb-469f-a165-70867728950e",
      "0f8fad5b-d9cb-469f-a165-70867728950\xEF\xBC\xA5",  // full-width E
  };
  for (const char* text : refused) EXPECT_FALSE(parse_uuid_text(text)) << text;
}

}  // namespace
}  // namespace velmar::company
