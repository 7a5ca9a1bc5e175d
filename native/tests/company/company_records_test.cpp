// Every record read strictly from its object and its array form, from a
// reply's bytes and from a request already parsed, each refusal naming the
// rule it breaks in the reader's own words.
#include "company/company_records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "company/sample_ids.hpp"

namespace velmar::company {
namespace {

using namespace test;

// Reads JSON texts into the company records and compares the outcome with an exact error text, an
// empty one standing for success. `expect_reads` takes a case along two paths,
// `parse_company_json` then `read_record`, and the plain nlohmann parser then `read_record`, and
// wants the same words from both. `invitation` supplies the seven-key text that the reading, list
// and writing tests share. The later tests cover lists, the limits on a reply's size and depth,
// and writing records back.
struct ReadCase {
  const char* why;
  std::string json;
  std::string error;  // empty: read
  bool repeats_a_key = false;
};

// Runs each case through the reply path (strict bytes) and, unless it
// repeats a key, through a request already parsed by the command's JSON
// parser, which keeps the last of a repeated key.
template <class T>
void expect_reads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Stays empty only when both the parse and the read succeed, so a refusal from either step
    // meets the same comparison.
    std::string error;
    auto parsed = parse_company_json(c.json);
    if (!parsed.ok()) {
      error = parsed.error();
    } else {
      auto read = read_record<T>(*parsed);
      if (!read.ok()) error = read.error();
    }
    EXPECT_EQ(error, c.error);
    if (c.repeats_a_key) continue;
    // This parser throws on malformed text, so a case that gets here must be well-formed JSON;
    // broken bytes are tested on `parse_company_json` directly further down. The type also sorts
    // its keys, so an expected message must not depend on the order in which the text lists them.
    auto request = read_record<T>(nlohmann::json::parse(c.json));
    EXPECT_EQ(request.ok() ? std::string() : request.error(), c.error) << "as a parsed request";
  }
}

// An unknown key is reported ahead of a missing one: with `ID` in place of `id` both faults are
// present, and the expected text names `ID`. For `role`, a string outside the three names is an
// invalid value, while a boolean is an invalid type.
TEST(CompanyRecords, ReadsInviteMember) {
  const std::string keys = "expected one of `id`, `targetUser`, `targetName`, `role`";
  expect_reads<InviteMember>({
      {"object form", R"({"id":"a","targetUser":"b","targetName":"Ann","role":"admin"})", ""},
      {"keys in any order", R"({"role":"member","targetName":"Ann","targetUser":"b","id":"a"})", ""},
      {"array form", R"(["a","b","Ann","member"])", ""},
      {"missing key", R"({"id":"a","targetUser":"b","targetName":"Ann"})", "missing field `role`"},
      {"key not listed", R"({"id":"a","targetUser":"b","targetName":"Ann","role":"admin","x":1})",
       "unknown field `x`, " + keys},
      {"key of another case", R"({"ID":"a","targetUser":"b","targetName":"Ann","role":"admin"})",
       "unknown field `ID`, " + keys},
      {"repeated key", R"({"id":"a","id":"a","targetUser":"b","targetName":"Ann","role":"admin"})",
       "duplicate field `id`", true},
      {"array too short", R"(["a","b","Ann"])", "invalid length 3, expected struct InviteMember with 4 elements"},
      {"array too long", R"(["a","b","Ann","admin","x"])",
       "invalid length 5, expected struct InviteMember with 4 elements"},
      {"not a record", R"("a")", "invalid type: string, expected struct InviteMember"},
      {"null", "null", "invalid type: null, expected struct InviteMember"},
      {"number for text", R"({"id":1,"targetUser":"b","targetName":"Ann","role":"admin"})",
       "invalid type: unsigned integer, expected a string in field `id` of struct InviteMember"},
      {"object for text", R"({"id":"a","targetUser":{},"targetName":"Ann","role":"admin"})",
       "invalid type: object, expected a string in field `targetUser` of struct InviteMember"},
      {"role not a MemberRole text", R"({"id":"a","targetUser":"b","targetName":"Ann","role":"Admin"})",
       "invalid value: string, expected one of `owner`, `admin`, `member` in field `role` of struct InviteMember"},
      {"role not text", R"(["a","b","Ann",true])",
       "invalid type: boolean, expected one of `owner`, `admin`, `member` in field `role` of struct InviteMember"},
  });
}

// A null counts as a value of the wrong type, not as an absent key, and an empty array is refused
// for its length, not for a missing field.
TEST(CompanyRecords, ReadsCreateCompany) {
  expect_reads<CreateCompany>({
      {"object form", R"({"requestId":"r","name":"Acme","memberName":"Ann"})", ""},
      {"array form", R"(["r","Acme","Ann"])", ""},
      {"missing key", R"({"requestId":"r","name":"Acme"})", "missing field `memberName`"},
      {"key of another record", R"({"requestId":"r","name":"Acme","memberName":"Ann","ownerName":"Ann"})",
       "unknown field `ownerName`, expected one of `requestId`, `name`, `memberName`"},
      {"array of the wrong length", "[]", "invalid length 0, expected struct CreateCompany with 3 elements"},
      {"null for text", R"({"requestId":"r","name":null,"memberName":"Ann"})",
       "invalid type: null, expected a string in field `name` of struct CreateCompany"},
  });
}

// The number's spelling decides, not its value: 5.0 and 5e0 equal 5 but parse as floating point.
// 18446744073709551615 is 2^64 - 1 and still fits; for one more, nlohmann falls back to a double,
// hence the floating point message.
TEST(CompanyRecords, ReadsChangeMember) {
  const std::string number = "expected an unsigned 64-bit integer in field `revision` of struct ChangeMember";
  expect_reads<ChangeMember>({
      {"number", R"({"targetUser":"u","revision":5})", ""},
      {"largest revision", R"({"targetUser":"u","revision":18446744073709551615})", ""},
      {"array form", R"(["u",5])", ""},
      {"revision as text", R"({"targetUser":"u","revision":"5"})", "invalid type: string, " + number},
      {"negative", R"({"targetUser":"u","revision":-1})", "invalid type: negative integer, " + number},
      {"fraction", R"({"targetUser":"u","revision":5.0})", "invalid type: floating point, " + number},
      {"exponent", R"({"targetUser":"u","revision":5e0})", "invalid type: floating point, " + number},
      {"past 64 bits", R"({"targetUser":"u","revision":18446744073709551616})",
       "invalid type: floating point, " + number},
      {"missing", R"({"targetUser":"u"})", "missing field `revision`"},
  });
}

// `value` is JSON text, so a string needs its own quotes: 7 gives a number, "1000" in quotes a
// string. ordered_json replaces an existing key in place and appends a new one, so `extra` becomes
// the eighth, and the writing test can compare whole dumped texts.
std::string invitation(const std::string& replace_key = "", const std::string& value = "") {
  nlohmann::ordered_json j{{"id", kId},           {"companyId", kCompany}, {"companyName", "Acme"},
                           {"targetUser", kUser}, {"targetName", "Ann"},   {"role", "member"},
                           {"expiresAt", 1000}};
  if (!replace_key.empty()) j[replace_key] = nlohmann::ordered_json::parse(value);
  return j.dump();
}

// Six elements that are no UUIDs are refused for their count, so the length is checked before the
// elements are read.
TEST(CompanyRecords, ReadsCompanyInvitation) {
  const std::string in = " of struct CompanyInvitation";
  expect_reads<CompanyInvitation>({
      {"object form", invitation(), ""},
      {"array form", std::string("[\"") + kId + "\",\"" + kCompany + "\",\"Acme\",\"" + kUser + "\",\"Ann\",\"member\",1]",
       ""},
      {"ids in upper case", invitation("id", R"("0F8FAD5B-D9CB-469F-A165-70867728950E")"), ""},
      {"ids as URN", invitation("companyId", std::string("\"urn:uuid:") + kCompany + "\""), ""},
      {"ids braced", invitation("targetUser", std::string("\"{") + kUser + "}\""), ""},
      {"ids as 32 digits", invitation("id", R"("0f8fad5bd9cb469fa16570867728950e")"), ""},
      {"version 1 id reads (the check refuses it)", invitation("id", R"("c232ab00-9414-11ec-b3c8-9f68deced846")"), ""},
      {"an eighth key", invitation("extra", "0"),
       "unknown field `extra`, expected one of `id`, `companyId`, `companyName`, `targetUser`, `targetName`, "
       "`role`, `expiresAt`"},
      {"six elements", R"(["a","b","c","d","e","f"])",
       "invalid length 6, expected struct CompanyInvitation with 7 elements"},
      {"id not a UUID", invitation("id", R"("not-a-uuid")"), "invalid value: string, expected a UUID in field `id`" + in},
      {"id a number", invitation("companyId", "7"),
       "invalid type: unsigned integer, expected a UUID in field `companyId`" + in},
      {"expiry as text", invitation("expiresAt", R"("1000")"),
       "invalid type: string, expected an unsigned 64-bit integer in field `expiresAt`" + in},
      {"owner is still a role", invitation("role", R"("owner")"), ""},
  });
}

TEST(CompanyRecords, ReadsSummariesAndReceipts) {
  expect_reads<CompanySummary>({
      {"object form", std::string(R"({"id":")") + kCompany + R"(","name":"Acme","role":"owner"})", ""},
      {"array form", std::string(R"([")") + kCompany + R"(","Acme","admin"])", ""},
      {"missing role", std::string(R"({"id":")") + kCompany + R"(","name":"Acme"})", "missing field `role`"},
      {"bad role", std::string(R"([")") + kCompany + R"(","Acme","guest"])",
       "invalid value: string, expected one of `owner`, `admin`, `member` in field `role` of struct CompanySummary"},
  });
  // A Receipt takes any text as its id and refuses a `name`; a CompanyReceipt needs a UUID and a
  // `name`. Neither object therefore reads as the other.
  expect_reads<Receipt>({
      {"object form", R"({"id":"anything"})", ""},
      {"array form", R"(["anything"])", ""},
      {"empty object", "{}", "missing field `id`"},
      {"a creation receipt", R"({"id":"a","name":"Acme"})", "unknown field `name`, expected one of `id`"},
  });
  expect_reads<CompanyReceipt>({
      {"object form", std::string(R"({"id":")") + kCompany + R"(","name":"Acme"})", ""},
      {"id must be a UUID", R"({"id":"anything","name":"Acme"})",
       "invalid value: string, expected a UUID in field `id` of struct Receipt"},
      {"a decision receipt", std::string(R"({"id":")") + kCompany + R"("})", "missing field `name`"},
  });
}

TEST(CompanyRecords, ReadsListsOfRecords) {
  auto list = parse_company_json("[" + invitation() + ",[\"" + std::string(kId) + "\",\"" + kCompany +
                                 "\",\"Acme\",\"" + kUser + "\",\"Ann\",\"admin\",2]]");
  ASSERT_TRUE(list.ok()) << list.error();
  auto read = read_records<CompanyInvitation>(*list);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ(read->at(1).role, MemberRole::admin);

  // A bad element gives the same text as a lone record of the wrong type, without its position in
  // the list.
  EXPECT_EQ(read_records<CompanySummary>(*parse_company_json("{}")).error(), "invalid type: object, expected a sequence");
  EXPECT_EQ(read_records<CompanySummary>(*parse_company_json("[1]")).error(),
            "invalid type: unsigned integer, expected struct CompanySummary");
  EXPECT_TRUE(read_records<CompanySummary>(*parse_company_json("[]")).ok());
}

TEST(CompanyRecords, BoundsReplyBytesBeforeParsing) {
  // The brackets take 2 bytes, so the text is exactly 65536 long and passes; one more space makes
  // 65537 and is refused, although it adds no content.
  const std::string padded_at_limit = "[" + std::string(kMaxCompanyJsonBytes - 2, ' ') + "]";
  EXPECT_TRUE(parse_company_json(padded_at_limit).ok());
  EXPECT_EQ(parse_company_json(padded_at_limit + " ").error(), "the reply is longer than 65536 bytes");
  // Two levels are what a list of records in array form needs, the deepest shape read by the tests
  // above.
  EXPECT_TRUE(parse_company_json("[[1]]").ok());
  EXPECT_EQ(parse_company_json("[[[1]]]").error(), "the reply is nested more than 2 levels deep");
  // Both limits are broken here and the size is reported, so length is judged first. With 1000
  // brackets the size fits, and the depth is reported although the brackets never close.
  EXPECT_EQ(parse_company_json(std::string(100000, '[')).error(), "the reply is longer than 65536 bytes");
  EXPECT_EQ(parse_company_json(std::string(1000, '[')).error(), "the reply is nested more than 2 levels deep");
  // A reply is one JSON value: a second value after it is refused, as is a byte-order mark in
  // front, which nlohmann's parser would skip by itself.
  EXPECT_EQ(parse_company_json(R"({"id":"a"} {})").ok(), false);
  EXPECT_EQ(parse_company_json("\xEF\xBB\xBF{}").ok(), false);
  // A string that is not UTF-8 never reaches a record.
  EXPECT_FALSE(parse_company_json("[\"Caf\xE9\"]").ok());
}

TEST(CompanyRecords, WritesInvitationsAndSummariesCanonically) {
  auto read = read_record<CompanyInvitation>(
      *parse_company_json(invitation("id", R"("{0F8FAD5B-D9CB-469F-A165-70867728950E}")")));
  ASSERT_TRUE(read.ok()) << read.error();
  // Comparing with `invitation()` checks the whole text: the braced upper-case id must come out
  // lower-case and hyphenated, with the key order and the number unchanged.
  EXPECT_EQ(write_record(*read).dump(), invitation());

  const std::string summary = std::string(R"({"id":")") + kCompany + R"(","name":"Acme","role":"admin"})";
  // Read from the array form with a URN id, the summary has to come out as an object with the
  // plain id, so the written form does not follow the form read.
  auto s = read_record<CompanySummary>(*parse_company_json(std::string(R"(["urn:uuid:)") + kCompany + R"(","Acme","admin"])"));
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(write_record(*s).dump(), summary);
}

}  // namespace
}  // namespace velmar::company
