// The account directory snapshot: the bounded, exact decoder (every shape
// the service never writes is refused), the UUID forms it reads, and the
// validation table in its order: header and window, member count, members,
// the one active owner.
#include "trust/account_directory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "trust/directory_fixture.hpp"

namespace velmar::trust {
namespace {

using snapshot_fixture::kAccount;
using snapshot_fixture::kNow;
using snapshot_fixture::member_id;
using snapshot_fixture::member_json;
using snapshot_fixture::snapshot_json;

// Counts in whole pieces, so a multi-byte character is never cut in the middle. Zero times gives
// an empty string.
std::string repeated(const std::string& piece, unsigned times) {
  std::string out;
  for (unsigned i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kAstral = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units

// The valid snapshot's text padded with spaces to exactly `size` bytes.
std::string padded(std::size_t size) {
  // `size` must be at least the length of the snapshot's text: the subtraction below is unsigned
  // and would wrap for a smaller one. Trailing spaces are JSON whitespace, so the result stays
  // valid and its length alone can get it refused.
  std::string text = snapshot_json().dump();
  text.append(size - text.size(), ' ');
  return text;
}

TEST(DirectoryDecode, BoundsTheInputBeforeParsingIt) {
  EXPECT_TRUE(directory::decode(padded(kMaxSnapshotBytes)).ok()) << "65,536 bytes are parsed";
  auto over = directory::decode(padded(kMaxSnapshotBytes + 1));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), DirectoryError::Limit) << "65,537 bytes of valid JSON";
  // These brackets are malformed JSON as well as too long. An answer of Limit instead of Invalid
  // means the length decided before a parser could descend into the nesting.
  auto junk = directory::decode(std::string(kMaxSnapshotBytes + 1, '['));
  ASSERT_FALSE(junk.ok());
  EXPECT_EQ(junk.error(), DirectoryError::Limit) << "nothing is parsed past the bound";
}

TEST(DirectoryDecode, RefusesEveryShapeTheServiceNeverWrites) {
  // One owner and one member, dumped without spaces. The replacements below search for exact
  // pieces of this text, so they depend on its compact form and key order, for instance on
  // `version` being the first key.
  const std::string good = snapshot_json(1).dump();
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    // Finds the first match only, so a piece that occurs once per member, such as the state, is
    // changed in the first member listed.
    const auto at = text.find(from);
    // Names a piece that the fixture's text does not contain. ASSERT cannot be used in a lambda
    // that returns a value, so the test goes on and replace() throws std::out_of_range for npos.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    const char* why;
    std::string text;
  };
  // Where a case is about shape, the text is kept well-formed so that bad syntax cannot be the
  // cause. Wrapping the member list in an object opens one more brace, so that case also appends a
  // closing one. For the altered UUIDs the replaced piece starts with the opening quote, and the
  // original closing quote still ends the string.
  const Case cases[] = {
      {"an extra top-level key", replaced("{\"version\"", "{\"extra\":1,\"version\"")},
      {"an extra member key", replaced("{\"user\"", "{\"extra\":1,\"user\"")},
      {"a missing members key", replaced(",\"members\":[", ",\"other\":[")},
      {"a key given twice", replaced("{\"version\":1", "{\"version\":1,\"version\":1")},
      {"version written as 1.0", replaced("\"version\":1", "\"version\":1.0")},
      {"version in exponent form", replaced("\"version\":1", "\"version\":1e0")},
      {"version above 255", replaced("\"version\":1", "\"version\":256")},
      {"a negative revision", replaced("\"revision\":7", "\"revision\":-7")},
      {"a revision past 2^64-1", replaced("\"revision\":7", "\"revision\":18446744073709551616")},
      {"a number written as a string", replaced("\"revision\":7", "\"revision\":\"7\"")},
      {"a role with a capital letter", replaced("\"owner\"", "\"Owner\"")},
      {"an unknown state", replaced("\"state\":\"active\"", "\"state\":\"suspended\"")},
      {"an environment in capitals", replaced("\"production\"", "\"Production\"")},
      {"an enumerated value as a one-key object", replaced("\"owner\"", "{\"owner\":null}")},
      {"members not an array", replaced("\"members\":[", "\"members\":{\"a\":[") + "}"},
      {"a member written as an array", replaced(member_json(1).dump(), "[\"" + member_id(1) + "\",\"M\",\"member\",\"active\"]")},
      {"the URN prefix in capitals", replaced("\"" + member_id(1), "\"URN:UUID:" + member_id(1))},
      {"a UUID with a brace missing", replaced("\"" + member_id(1), "\"{" + member_id(1))},
      {"a name that is a lone surrogate", replaced("\"Member 1\"", "\"\\ud800\"")},
      {"a name that is a number", replaced("\"Member 1\"", "1")},
      {"a second value after the first", good + " {}"},
      {"text after the value", good + "x"},
      {"a byte-order mark", "\xEF\xBB\xBF" + good},
      {"the whole record as an array", "[1,\"production\"]"},
      {"nothing at all", ""},
  };
  for (const Case& c : cases) {
    auto decoded = directory::decode(c.text);
    // Leaves the test at the first text that is accepted, because the next line reads an error
    // which an accepted text does not have.
    ASSERT_FALSE(decoded.ok()) << c.why;
    EXPECT_EQ(decoded.error(), DirectoryError::Invalid) << c.why;
  }
}

TEST(DirectoryDecode, ReadsEveryUuidFormAsTheSameIdAndKeepsTheRecordAsReceived) {
  const std::string id = member_id(1);
  std::string upper = id;
  // std::toupper is defined for values of unsigned char and EOF, so the char is converted first; a
  // negative char would be outside that range.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string bare = id;
  // Taking out the four hyphens leaves the 32 hexadecimal digits.
  std::erase(bare, '-');
  // The last form pairs the lower-case prefix with capital digits. Together with the refused
  // capital prefix above it shows that case is free in the digits but not in the prefix.
  for (const std::string& form : {id, "urn:uuid:" + id, upper, bare, "{" + id + "}", "urn:uuid:" + upper}) {
    Json json = snapshot_json(1);
    json["members"][1]["user"] = form;
    // The largest revision that fits, 18446744073709551615, one below the value refused above. It
    // must come back exact, which a detour through a double would not give.
    json["revision"] = UINT64_MAX;
    // JSON allows spaces, tabs, carriage returns and line feeds around the value, so these are
    // accepted where a second value or a stray letter is not.
    auto decoded = directory::decode("\n " + json.dump() + " \t\r\n");
    ASSERT_TRUE(decoded.ok()) << form;
    EXPECT_EQ(decoded->members.at(1).user, snapshot_fixture::uuid(id)) << form;
    EXPECT_EQ(decoded->revision, UINT64_MAX);
  }
  // Decoding checks the form only: version, window and members are validation's.
  Json odd = snapshot_json(0);
  // 9 lies within the 0 to 255 that the decoder can hold, unlike the 256 refused above. The empty
  // list and the long past expiry are well-formed too, and it takes validate to turn them down.
  odd["version"] = 9;
  odd["members"] = Json::array();
  odd["expires_at"] = 0;
  auto decoded = directory::decode(odd.dump());
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->version, 9);
  EXPECT_TRUE(decoded->members.empty());
}

// One change to the valid snapshot and the answer expected from validate. The changed record must
// still decode, because it passes through the decoder on its way there.
struct ValidateCase {
  const char* why;
  std::function<void(Json&)> change;
  std::optional<DirectoryError> error;  // none: accepted
};

// Renames the member at index 1 and leaves the owner at index 0 alone, so the name is the one
// thing that can fail. Names are given as UTF-8 bytes. Some literals are split in two because a
// hex escape swallows any hex digits after it: without the split, the `b` after `\xA0` would
// become part of the escape.
void set_name(Json& json, const std::string& name) { json["members"][1]["name"] = name; }

// Member 0 is the owner and the ids follow `n`, so the list keeps the rules on owners and
// duplicates and its length alone is tested. The owner counts towards the limit: 100 entries are
// one owner and 99 members.
Json members_of(unsigned count) {
  Json members = Json::array();
  for (unsigned n = 0; n < count; ++n) members.push_back(member_json(n, n == 0 ? "owner" : "member"));
  return members;
}

TEST(DirectoryValidate, ChecksTheHeaderTheCountAndEveryMemberInOrder) {
  // The error tells which stage refused: Stale for the header and window, Limit for the count,
  // Invalid for the members. The same version 1 UUID is therefore Stale as the account id and
  // Invalid as a member. Name lengths count UTF-16 units: 40 characters past U+FFFF are 160 bytes
  // but 80 units and pass, while 79 ASCII characters and one such character make 81 and fail.
  const ValidateCase cases[] = {
      {"the valid snapshot", [](Json&) {}, std::nullopt},
      {"version 0", [](Json& j) { j["version"] = 0; }, DirectoryError::Stale},
      {"version 2 with no members: the header comes first",
       [](Json& j) {
         // An empty list by itself gives Limit, as a later case shows, so Stale here proves that
         // the version was looked at before the count.
         j["version"] = 2;
         j["members"] = Json::array();
       },
       DirectoryError::Stale},
      {"an account id of version 1", [](Json& j) { j["account_id"] = "6fa1d2e0-c543-11ee-be56-0242ac120002"; },
       DirectoryError::Stale},
      {"an account id with the wrong variant", [](Json& j) { j["account_id"] = "1b4e28ba-2fa1-411d-cc5a-1b2c3d4e5f60"; },
       DirectoryError::Stale},
      {"revision 0", [](Json& j) { j["revision"] = 0; }, DirectoryError::Stale},
      {"issued now", [](Json& j) { j["issued_at"] = kNow; }, std::nullopt},
      {"issued a millisecond from now", [](Json& j) { j["issued_at"] = kNow + 1; }, DirectoryError::Stale},
      {"expiring now", [](Json& j) { j["expires_at"] = kNow; }, DirectoryError::Stale},
      {"a window of exactly 120,000 ms",
       [](Json& j) {
         // 60,000 ms on either side of now make the widest window allowed, and now lies inside it.
         j["issued_at"] = kNow - 60'000;
         j["expires_at"] = kNow + 60'000;
       },
       std::nullopt},
      {"a window of 120,001 ms",
       [](Json& j) {
         j["issued_at"] = kNow - 60'000;
         // One millisecond wider than the case before. The window is still open at kNow, so its
         // width is what gets it refused.
         j["expires_at"] = kNow + 60'001;
       },
       DirectoryError::Stale},
      {"no members", [](Json& j) { j["members"] = Json::array(); }, DirectoryError::Limit},
      {"101 members", [](Json& j) { j["members"] = members_of(101); }, DirectoryError::Limit},
      {"100 members", [](Json& j) { j["members"] = members_of(100); }, std::nullopt},
      {"101 members under a stale header",
       [](Json& j) {
         j["members"] = members_of(101);
         // The list alone would give Limit. Revision 0 is a header fault and wins, which fixes the
         // order of the two checks from the other end of the range.
         j["revision"] = 0;
       },
       DirectoryError::Stale},
      {"an empty name", [](Json& j) { set_name(j, ""); }, DirectoryError::Invalid},
      {"a name of only spaces", [](Json& j) { set_name(j, "   "); }, DirectoryError::Invalid},
      {"a name of only ideographic and no-break spaces", [](Json& j) { set_name(j, "\xE3\x80\x80\xC2\xA0"); },
       DirectoryError::Invalid},
      {"80 ASCII characters", [](Json& j) { set_name(j, std::string(80, 'a')); }, std::nullopt},
      {"81 ASCII characters", [](Json& j) { set_name(j, std::string(81, 'a')); }, DirectoryError::Invalid},
      {"40 characters past U+FFFF: 80 units", [](Json& j) { set_name(j, repeated(kAstral, 40)); }, std::nullopt},
      {"41 characters past U+FFFF: 82 units", [](Json& j) { set_name(j, repeated(kAstral, 41)); },
       DirectoryError::Invalid},
      {"79 ASCII and one past U+FFFF: 81 units", [](Json& j) { set_name(j, std::string(79, 'a') + kAstral); },
       DirectoryError::Invalid},
      {"80 characters of three UTF-8 bytes", [](Json& j) { set_name(j, repeated("\xE2\x82\xAC", 80)); }, std::nullopt},
      {"a tab", [](Json& j) { set_name(j, "a\tb"); }, DirectoryError::Invalid},
      {"a line feed", [](Json& j) { set_name(j, "a\nb"); }, DirectoryError::Invalid},
      {"U+007F", [](Json& j) { set_name(j, "a\x7F"); }, DirectoryError::Invalid},
      {"U+0085", [](Json& j) { set_name(j, "a\xC2\x85"); }, DirectoryError::Invalid},
      {"U+009F", [](Json& j) { set_name(j, "a\xC2\x9F"); }, DirectoryError::Invalid},
      {"U+00A0 inside a name", [](Json& j) { set_name(j, "a\xC2\xA0" "b"); }, std::nullopt},
      // Bidirectional controls are no controls of C0 or C1: the interface
      // shows the name isolated and the sheets refuse them on their own.
      {"a right-to-left override", [](Json& j) { set_name(j, "abc\xE2\x80\xAE" "def"); }, std::nullopt},
      {"isolates U+2066 to U+2069",
       [](Json& j) { set_name(j, "\xE2\x81\xA6" "a\xE2\x81\xA9\xE2\x81\xA7" "b\xE2\x81\xA8"); }, std::nullopt},
      {"two owners", [](Json& j) { j["members"][1]["role"] = "owner"; }, DirectoryError::Invalid},
      {"no owner", [](Json& j) { j["members"][0]["role"] = "admin"; }, DirectoryError::Invalid},
      {"the owner invited", [](Json& j) { j["members"][0]["state"] = "invited"; }, DirectoryError::Invalid},
      {"the owner removed", [](Json& j) { j["members"][0]["state"] = "removed"; }, DirectoryError::Invalid},
      {"an admin removed",
       [](Json& j) {
         // The one active owner is still at index 0. Removed members may stay in the list whatever
         // other role they had.
         j["members"][1]["role"] = "admin";
         j["members"][1]["state"] = "removed";
       },
       std::nullopt},
      {"a member invited", [](Json& j) { j["members"][2]["state"] = "invited"; }, std::nullopt},
      {"the same user twice under two names",
       [](Json& j) {
         // Members 1 and 2 now share an id but not a name, so the duplicate has to be found by the
         // user id.
         j["members"][2]["user"] = member_id(1);
         j["members"][2]["name"] = "Someone else";
       },
       DirectoryError::Invalid},
      {"a member of UUID version 1", [](Json& j) { j["members"][1]["user"] = "6fa1d2e0-c543-11ee-be56-0242ac120002"; },
       DirectoryError::Invalid},
      {"the staging environment", [](Json& j) { j["environment"] = "staging"; }, std::nullopt},
  };
  for (const ValidateCase& c : cases) {
    // Each case starts from a fresh snapshot, so no change carries over into the next.
    Json json = snapshot_json();
    c.change(json);
    auto snapshot = directory::decode(json.dump());
    ASSERT_TRUE(snapshot.ok()) << c.why << ": the decoder refused it";
    // The time is an argument and not read from a clock, which lets the cases sit exactly on the
    // boundaries around kNow.
    auto table = directory::validate(*snapshot, kNow);
    if (!c.error) {
      EXPECT_TRUE(table.ok()) << c.why;
      continue;
    }
    ASSERT_FALSE(table.ok()) << c.why;
    EXPECT_EQ(table.error(), *c.error) << c.why;
  }
}

TEST(DirectoryValidate, TablesEveryMemberByIdWithItsNameExactlyAsReceived) {
  Json json = snapshot_json(2);
  // Listed out of id order; the table is ordered by the ids' bytes.
  std::swap(json["members"][1], json["members"][2]);
  // The spaces at both ends must survive: a name of nothing but spaces is refused, but an accepted
  // name is not trimmed.
  json["members"][0]["name"] = " Owner with spaces ";
  // After the swap, index 1 holds member 2, so that is the id looked up below for the removed
  // state.
  json["members"][1]["state"] = "removed";
  auto snapshot = snapshot_fixture::decoded(json);
  auto table = directory::validate(snapshot, kNow);
  ASSERT_TRUE(table.ok());
  // The owner and two members: the removed one keeps its entry in the table.
  ASSERT_EQ(table->size(), 3u);
  auto it = table->begin();
  // Walks the table from its first entry and expects ids 0, 1, 2, although the snapshot listed
  // them as 0, 2, 1.
  for (unsigned n = 0; n < 3; ++n, ++it) EXPECT_EQ(it->first, snapshot_fixture::uuid(member_id(n)));
  const AccountMember& owner = table->at(snapshot_fixture::uuid(member_id(0)));
  EXPECT_EQ(owner.name, " Owner with spaces ");
  EXPECT_EQ(owner.role, MemberRole::owner);
  EXPECT_EQ(table->at(snapshot_fixture::uuid(member_id(2))).state, MemberState::removed);
  EXPECT_EQ(snapshot.members.at(1).user, snapshot_fixture::uuid(member_id(2))) << "the snapshot keeps the order received";
  EXPECT_EQ(snapshot.account_id, snapshot_fixture::uuid(kAccount));
}

TEST(DirectoryValues, AreWrittenAndReadOnlyAsTheirExactTexts) {
  // The first element spells out the pair type and the other braced elements convert to it.
  for (auto [role, text] : {std::pair{MemberRole::owner, "owner"}, {MemberRole::admin, "admin"},
                            {MemberRole::member, "member"}}) {
    EXPECT_EQ(role_text(role), text);
    // Reading the text back must give the same value, so the writer and the reader cannot drift
    // apart. The role, state and environment loops all make this round trip.
    EXPECT_EQ(role_from_text(text), role);
  }
  for (auto [state, text] : {std::pair{MemberState::active, "active"}, {MemberState::invited, "invited"},
                             {MemberState::removed, "removed"}}) {
    EXPECT_EQ(state_text(state), text);
    EXPECT_EQ(state_from_text(text), state);
  }
  for (auto [environment, text] :
       {std::pair{Environment::staging, "staging"}, {Environment::production, "production"}}) {
    EXPECT_EQ(environment_text(environment), text);
    EXPECT_EQ(environment_from_text(text), environment);
  }
  // All three readers get each text, so a text added here must be wrong for roles, states and
  // environments alike. The list covers capitals, a space at either end, an empty text and a
  // shortened word.
  for (const char* text : {"Owner", " owner", "owner ", "", "ACTIVE", "prod"}) {
    EXPECT_FALSE(role_from_text(text)) << text;
    EXPECT_FALSE(state_from_text(text)) << text;
    EXPECT_FALSE(environment_from_text(text)) << text;
  }
}

}  // namespace
}  // namespace velmar::trust
