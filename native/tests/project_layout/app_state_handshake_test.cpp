/*
 * Pins down the checks around replacing the app state, from the text itself to the file on disk. A
 * new text must be one JSON object within the size limit, its revision must differ from the
 * expected one, and the file being replaced must still have exactly the expected revision.
 * Revisions are made from raw bytes with `revision_for_bytes`, so the tests compute the expected
 * value from the same text they write or pass. The last tests fix the wording and fields of the
 * errors that report a refusal, a rollback or an ambiguous outcome.
 */
#include "project_layout/app_state_handshake.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fs/revision.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/layout_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using Code = NativeError::Code;

// A JSON object padded to exactly `size` bytes.
std::string object_of_size(std::size_t size) {
  std::string s = "{\"k\":\"\"}";
  // Index 6 lies between the two quotes of the empty value, so the padding stays inside the
  // string: size 10 gives `{"k":"xx"}`. `size` must be at least 8, the length of the bare object,
  // or the unsigned subtraction wraps.
  s.insert(6, size - s.size(), 'x');
  return s;
}

// Large texts are named by their size and made only when the case runs:
// test parameters are copied while the suite is registered, so a 64 MiB text
// would slow the start of every test in this program.
struct StateCase {
  // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  std::string text;
  // Empty when the text must be accepted.
  std::optional<Code> code;
  // Only the start is compared, which leaves the parser's own detail after "not valid JSON: " free
  // to vary.
  std::string message_start;
  std::size_t object_size = 0;  // when set, the text is an object of this size
};
class NewAppState : public ::testing::TestWithParam<StateCase> {};
TEST_P(NewAppState, IsOneJsonObjectWithinTheLimit) {
  const auto& c = GetParam();
  auto r = validate_new_app_state(c.object_size ? object_of_size(c.object_size) : c.text);
  if (!c.code) {
    EXPECT_TRUE(r.ok()) << r.error().text();
    return;
  }
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, *c.code);
  // A limit refusal carries its sentence in `limit`, the other refusals in `message`.
  std::string shown = *c.code == Code::LimitReached ? r.error().limit : r.error().message;
  EXPECT_EQ(shown.substr(0, c.message_start.size()), c.message_start);
}

// The size cases sit on both sides of the boundary: 67108864 bytes pass and one more is refused.
// Their `text` is ignored, while the "empty" case leaves `object_size` at 0 and so really
// validates an empty text.
INSTANTIATE_TEST_SUITE_P(
    Texts, NewAppState,
    ::testing::Values(
        StateCase{"empty_object", "{}", {}, ""}, StateCase{"padded_object", " \n{\"a\":[1,2]}\n", {}, ""},
        StateCase{"exact_limit", "", {}, "", kAppStateLimit},
        StateCase{"over_limit", "", Code::LimitReached, "app state is limited to 67108864 bytes", kAppStateLimit + 1},
        StateCase{"array", "[]", Code::InvalidArgument,
                  "Cannot organize the Project layout: the new app state must be a JSON object"},
        StateCase{"string", "\"x\"", Code::InvalidArgument,
                  "Cannot organize the Project layout: the new app state must be a JSON object"},
        StateCase{"trailing", "{} x", Code::InvalidArgument,
                  "Cannot organize the Project layout: the new app state is not valid JSON: "},
        StateCase{"empty", "", Code::InvalidArgument,
                  "Cannot organize the Project layout: the new app state is not valid JSON: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppStateTransition, MustChangeTheState) {
  const std::string text = "{\"a\":1}";
  auto same = validate_distinct_app_state_transition(revision_for_bytes(text), text);
  ASSERT_FALSE(same.ok());
  EXPECT_EQ(same.error().message,
            "Cannot organize the Project layout: the prepared app state must differ from the expected app-state revision");
  EXPECT_TRUE(validate_distinct_app_state_transition(revision_for_bytes("{}"), text).ok());
}

TEST(CheckRevision, MatchesOnlyTheExactLowerCaseRevisionOfARegularFile) {
  velmar::test::TempDir dir;
  const fs::path state = dir / "appstate.json";
  test::write_file(state, "{}");
  const std::string rev = revision_for_bytes("{}");
  EXPECT_TRUE(check_revision(state, rev).ok());

  std::string upper = rev;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // `{ }` means the same JSON as `{}` but has other bytes, so it must conflict too.
  for (const std::string& wrong : {upper, std::string(), revision_for_bytes("{ }")}) {
    auto r = check_revision(state, wrong);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, Code::RevisionConflict);
    EXPECT_EQ(r.error().path, state.string());
    // The conflict reports the revision found on disk, not the one asked for.
    EXPECT_EQ(r.error().current_revision, rev);
  }

  EXPECT_EQ(check_revision(dir / "missing.json", rev).error().code, Code::NotFound);
  fs::create_symlink(state, dir / "link.json");
  // The link leads to a file whose revision matches, so the refusal comes from the link itself and
  // not from its content.
  EXPECT_EQ(check_revision(dir / "link.json", rev).error().operation, "Open file");
  fs::create_directory(dir / "dir.json");
  EXPECT_EQ(check_revision(dir / "dir.json", rev).error().message, "Path is not a regular file");
}

TEST(LayoutErrors, KeepTheirFixedForms) {
  auto refusal = migration_invalid("x");
  EXPECT_EQ(refusal.to_json().dump(), R"({"code":"invalid_argument","message":"Cannot organize the Project layout: x"})");
  auto recovery = transaction_recovery_error("/p/a\\b", "why");
  EXPECT_EQ(recovery.operation, "Recover Project-layout transaction");
  // The backslash in the given path comes out as a slash in `io_path`.
  EXPECT_EQ(recovery.io_path, "/p/a/b");
  EXPECT_EQ(recovery.message, "why");
}

TEST(LayoutErrors, OutcomesStartWithTheFailure) {
  OutcomeSentences s{"Create layout directory",
                     "{}. The created directory was rolled back and app state was not replaced",
                     "{}. Rollback also failed: {}. Private recovery files remain at {}",
                     "{}. App state is ambiguous, so the filesystem and private recovery artifact were left untouched"};
  // The path holds a literal `{}` to show that inserted text is not taken for a placeholder: it
  // must survive unchanged while the template's later placeholders still receive their own values.
  auto e = NativeError::not_found("/r/x {}");
  auto clean = rolled_back_error(s, e, std::nullopt);
  EXPECT_EQ(clean.message, "Path does not exist: /r/x {}. The created directory was rolled back and app state was not replaced");
  EXPECT_EQ(clean.io_path, std::nullopt);
  auto failed = rollback_failed_error(s, e, NativeError::invalid("no"), "/p/.t");
  EXPECT_EQ(failed.message, "Path does not exist: /r/x {}. Rollback also failed: no. Private recovery files remain at /p/.t");
  EXPECT_EQ(failed.io_path, "/p/.t");
  EXPECT_EQ(ambiguous_error(s, e, "/p/.t").operation, "Create layout directory");

  OutcomeSentences trailing = s;
  // The second placeholder takes the clause about recovery files left behind, and becomes empty
  // when there is no such path.
  trailing.rolled_back = "{}. The Group, documents, and app state were rolled back{}";
  EXPECT_EQ(rolled_back_error(trailing, NativeError::invalid("E"), fs::path("/p/.left")).message,
            "E. The Group, documents, and app state were rolled back; private recovery files remain at /p/.left");
  EXPECT_EQ(rolled_back_error(trailing, NativeError::invalid("E"), std::nullopt).message,
            "E. The Group, documents, and app state were rolled back");
}

}  // namespace
}  // namespace velmar::project_layout
