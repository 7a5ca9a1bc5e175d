// The checks on what is sent and what comes back: canonical ids, names, the
// role, the invitation's expiry window, and the company id the user picks.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "company/company_records.hpp"

#include "company/sample_ids.hpp"

namespace velmar::company {
namespace {

using namespace test;

// Ids have to be in lower case with hyphens and nothing around them. The digit opening the third
// group is the version, so 11ec is version 1 and refused. The one opening the fourth group is the
// variant, so c2eb is refused as well.
TEST(CompanyChecks, InviteMemberNeedsCanonicalIdsAValidNameAndNoOwner) {
  // Each refused row spoils one field of the first, valid row, so the failing rule is known from
  // `why`.
  struct Case {
    const char* why;
    InviteMember invite;
    bool valid;
  };
  const Case cases[] = {
      {"valid", {kId, kUser, "Ann", MemberRole::member}, true},
      {"admin may be offered", {kId, kUser, "Ann", MemberRole::admin}, true},
      {"owner is never offered", {kId, kUser, "Ann", MemberRole::owner}, false},
      {"id in upper case", {"0F8FAD5B-D9CB-469F-A165-70867728950E", kUser, "Ann", MemberRole::member}, false},
      {"id braced", {"{0f8fad5b-d9cb-469f-a165-70867728950e}", kUser, "Ann", MemberRole::member}, false},
      {"id as URN", {"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", kUser, "Ann", MemberRole::member}, false},
      {"id without hyphens", {"0f8fad5bd9cb469fa16570867728950e", kUser, "Ann", MemberRole::member}, false},
      {"target a version 1 id", {kId, "c232ab00-9414-11ec-b3c8-9f68deced846", "Ann", MemberRole::member}, false},
      {"target of another variant", {kId, "16fd2706-8baf-433b-c2eb-8c7fada847da", "Ann", MemberRole::member}, false},
      {"blank name", {kId, kUser, " ", MemberRole::member}, false},
      {"name with a TAB", {kId, kUser, "A\tnn", MemberRole::member}, false},
      {"name of 81 units", {kId, kUser, std::string(81, 'n'), MemberRole::member}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(InviteMember::valid(c.invite), c.valid) << c.why;
}

// Builds an invitation in which every field is valid except perhaps the expiry. The two tests
// below rely on that: whatever is refused is refused for the time given here or for the one field
// spoiled afterwards.
CompanyInvitation invitation_expiring(std::uint64_t expires_at) {
  CompanyInvitation inv;
  inv.id = *parse_uuid_text(kId);
  inv.company_id = *parse_uuid_text("7c9e6679-7425-40de-944b-e07fc1f90ae7");
  inv.company_name = "Acme";
  inv.target_user = *parse_uuid_text(kUser);
  inv.target_name = "Ann";
  inv.role = MemberRole::member;
  inv.expires_at = expires_at;
  return inv;
}

// The expiry must lie after now and at most 600,000 milliseconds ahead; the upper end is included,
// the lower is not.
TEST(CompanyChecks, InvitationMustExpireWithinTenMinutes) {
  constexpr std::uint64_t now = 1'700'000'000'000;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* why;
    // Each row brings its own clock, because the last two need one at the end of the number range.
    std::uint64_t now;
    std::uint64_t expires_at;
    bool valid;
  };
  // In the row near the end of time, max - 10 plus 600,000 would wrap round to 599,989, and the
  // valid expiry max would look far too late. The sum has to stop at max instead. With the clock
  // at max no later moment exists, so that row is refused.
  const Case cases[] = {
      {"a minute ahead", now, now + 60'000, true},
      {"exactly now", now, now, false},
      {"already past", now, now - 1, false},
      {"one millisecond ahead", now, now + 1, true},
      {"exactly ten minutes ahead", now, now + 600'000, true},
      {"ten minutes and a millisecond ahead", now, now + 600'001, false},
      {"far future", now, max, false},
      {"near the end of time the window saturates", max - 10, max, true},
      {"at the end of time nothing is later", max, max, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CompanyInvitation::valid(invitation_expiring(c.expires_at), c.now), c.valid) << c.why;
}

// Spoils one field at a time in an otherwise valid invitation, so each rule has to refuse on its
// own.
TEST(CompanyChecks, InvitationRefusesWrongIdsNamesAndOwner) {
  constexpr std::uint64_t now = 1'700'000'000'000;
  struct Case {
    const char* why;
    // A plain function pointer is enough, since none of the lambdas captures anything.
    void (*spoil)(CompanyInvitation&);
  };
  // The version 1 row relies on parse_uuid_text accepting such an id, so it is valid() that must
  // refuse it. Byte 8 holds the variant in its top bits: 0x40 begins with 01, where 10 is
  // required. U+3000 is a wide space, so a blank name is more than ASCII spaces.
  const Case cases[] = {
      {"id of version 1", [](CompanyInvitation& i) { i.id = *parse_uuid_text("c232ab00-9414-11ec-b3c8-9f68deced846"); }},
      {"company of the NCS variant", [](CompanyInvitation& i) { i.company_id[8] = 0x40; }},
      {"target user all zero", [](CompanyInvitation& i) { i.target_user = {}; }},
      {"blank company name", [](CompanyInvitation& i) { i.company_name = "\u3000"; }},
      {"company name with a line feed", [](CompanyInvitation& i) { i.company_name = "Acme\n"; }},
      {"target name of 81 units", [](CompanyInvitation& i) { i.target_name = std::string(81, 'x'); }},
      {"target name not UTF-8", [](CompanyInvitation& i) { i.target_name = "An\xFF"; }},
      {"owner offered", [](CompanyInvitation& i) { i.role = MemberRole::owner; }},
  };
  // The control: without it a base invitation that is invalid by itself would make every row below
  // pass.
  ASSERT_TRUE(CompanyInvitation::valid(invitation_expiring(now + 1000), now));
  for (const Case& c : cases) {
    // A fresh invitation for each row, so no earlier damage is carried along.
    CompanyInvitation inv = invitation_expiring(now + 1000);
    c.spoil(inv);
    EXPECT_FALSE(CompanyInvitation::valid(inv, now)) << c.why;
  }
}

TEST(CompanyChecks, SelectionTakesOnlyTheCanonicalText) {
  auto picked = CompanySelection::parse(kId);
  ASSERT_TRUE(picked.ok());
  // The picked id has to turn back into the very text it came from.
  EXPECT_EQ(uuid_text(picked->id()), kId);

  // Nothing is trimmed or normalised first: one line feed after a good id is enough to refuse it.
  const char* refused[] = {
      "0F8FAD5B-D9CB-469F-A165-70867728950E",
      "0f8fad5bd9cb469fa16570867728950e",
      "{0f8fad5b-d9cb-469f-a165-70867728950e}",
      "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e",
      "c232ab00-9414-11ec-b3c8-9f68deced846",  // version 1
      "0f8fad5b-d9cb-469f-c165-70867728950e",  // variant
      "",
      "0f8fad5b-d9cb-469f-a165-70867728950e\n",
  };
  for (const char* text : refused) {
    auto r = CompanySelection::parse(text);
    ASSERT_FALSE(r.ok()) << text;
    // Every refusal gives this same answer, which repeats neither the text nor the rule it broke.
    EXPECT_EQ(r.error().to_json(),
              (nlohmann::json{{"code", "cloud_unauthenticated"},
                              {"message", "Velmar could not verify this account. Sign in again."}}))
        << text;
  }
}

// Keys from outside are quoted in the reader's messages: what could hide or
// reorder text is escaped and a long key is cut.
TEST(CompanyChecks, QuotesHostileKeysHarmlessly) {
  // The end of the message names the fields a Receipt knows, here only `id`.
  const std::string tail = ", expected one of `id`";
  struct Case {
    const char* why;
    std::string key;
    std::string shown;
  };
  const Case cases[] = {
      {"right-to-left override", "a\u202Eb", "a\\u{202E}b"},
      {"isolates", "\u2066x\u2069", "\\u{2066}x\\u{2069}"},
      {"zero-width space and joiner", "i\u200Bd\u200D", "i\\u{200B}d\\u{200D}"},
      {"byte-order mark", "\uFEFFid", "\\u{FEFF}id"},
      {"line feed and ESC", "id\n\x1b[2J", "id\\u{A}\\u{1B}[2J"},
      {"C1 control", "id\u0085", "id\\u{85}"},
      {"backtick closing the quote", "id` or `x", "id\\u{60} or \\u{60}x"},
      {"language tag characters", "id\U000E0041", "id\\u{E0041}"},
      {"over-long key cut after 64 characters", std::string(5000, 'k'), std::string(64, 'k') + "\u2026"},
  };
  for (const Case& c : cases) {
    // An object with this one key. It lacks `id` as well, yet the unknown field is the error
    // reported.
    nlohmann::json record{{c.key, "x"}};
    auto r = read_record<Receipt>(record);
    ASSERT_FALSE(r.ok()) << c.why;
    EXPECT_EQ(r.error(), "unknown field `" + c.shown + "`" + tail) << c.why;
  }
  // Shows that the cut counts characters and not bytes. Each of these takes three bytes in UTF-8,
  // so the 64 kept are 192 bytes; a cut at 64 bytes would keep 21 and split the next.
  std::string wide;
  for (int i = 0; i < 70; ++i) wide += "\u4E2D";
  std::string wide_shown;
  for (int i = 0; i < 64; ++i) wide_shown += "\u4E2D";
  auto r = read_record<Receipt>(nlohmann::json{{wide, "x"}});
  EXPECT_EQ(r.error(), "unknown field `" + wide_shown + "\u2026`" + tail);
}

}  // namespace
}  // namespace velmar::company
