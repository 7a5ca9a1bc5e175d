/*
 * Checks the small JSON files that mark a folder as a Project or a Group, from the exact bytes
 * written to the issues reported on reading. The reading tests place one entry in a temporary
 * folder, call read_marker for a kind, and look at three things together: whether an entry is
 * present, whether a usable marker came out, and what was put in the caller's issue list. An entry
 * that exists but is bad counts as present without a marker and gives one issue. Identity rules,
 * the JSON form of issues and the raw byte reader have tests of their own.
 */
#include "project_layout/layout_marker.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "project_layout/layout_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using test::write_file;
using K = LayoutMarkerKind;
using C = MarkerIssueCode;

TEST(MarkerBytes, AreTheFiveLinePrettyForm) {
  EXPECT_EQ(marker_bytes(K::Project, "abc").value(),
            "{\n  \"schemaVersion\": 1,\n  \"kind\": \"project\",\n  \"id\": \"abc\"\n}\n");
  // The shortest identity makes the sum easy: 2 bytes for the opening line, 22 for the version, 19
  // for the kind, 12 for the id and 2 for the closing line give 57, newlines included.
  EXPECT_EQ(marker_bytes(K::Group, "x").value().size(), 57u);
  // Non-ASCII stays plain UTF-8; quotes and backslashes are escaped.
  EXPECT_EQ(marker_bytes(K::Group, "Zo\xC3\xAB \"a\\b\"").value(),
            "{\n  \"schemaVersion\": 1,\n  \"kind\": \"group\",\n  \"id\": \"Zo\xC3\xAB \\\"a\\\\b\\\"\"\n}\n");
  // The identity rule also guards writing: a leading space gives an error and no bytes.
  auto bad = marker_bytes(K::Project, " lead");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "Layout identity is invalid");
}

struct IdCase {
  std::string id;
  bool valid;
};
class ValidateId : public ::testing::TestWithParam<IdCase> {};
TEST_P(ValidateId, FollowsTheIdentityRule) { EXPECT_EQ(validate_id(GetParam().id).ok(), GetParam().valid) << GetParam().id; }
// Length 512 passes and 513 fails. Spaces are refused only at the ends, so "in side" passes, and
// the wide space U+3000 counts as one of them. A lone 0xFF fails because it is not UTF-8. One
// literal is split before its b, since b is a hex digit and would otherwise be read as part of the
// \x85 escape.
INSTANTIATE_TEST_SUITE_P(Identities, ValidateId,
                         ::testing::Values(IdCase{"a", true}, IdCase{std::string(512, 'x'), true},
                                           IdCase{"", false}, IdCase{std::string(513, 'x'), false},
                                           IdCase{" a", false}, IdCase{"a ", false}, IdCase{"a\tb", false},
                                           IdCase{"a\xC2\x85" "b", false},        // U+0085 (a C1 control)
                                           IdCase{"a\xE3\x80\x80", false},        // trailing ideographic space
                                           IdCase{"a\x7F", false}, IdCase{"in side", true}, IdCase{"a/b", true},
                                           IdCase{"\xC3\xA9t\xC3\xA9", true}, IdCase{"\xFF", false}));

// One marker file's bytes, read as the given kind.
struct ReadCase {
  // Becomes part of the test name, so it may hold only letters, digits and underscores and must be
  // unique in the table.
  const char* name;
  std::string bytes;
  K read_as;
  std::optional<C> code;  // none: valid
  // Compared as a prefix, so the detail after the colon of the JSON message is free to vary.
  std::string message_start;
  // The identity the issue must carry: absent when the file was too large or did not parse, and
  // the text as read when it parsed but its version, kind or identity was refused.
  std::optional<std::string> id;
};
class ReadMarker : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadMarker, ReportsAtMostOneIssue) {
  const auto& c = GetParam();
  velmar::test::TempDir dir;
  // The file name follows the kind asked for, not the kind in the bytes. That is how kind_mismatch
  // gets a group marker into the project file.
  write_file(dir / marker_file_name(c.read_as), c.bytes);
  std::vector<MarkerIssue> issues;
  auto r = read_marker(dir.path(), c.read_as, issues);
  EXPECT_TRUE(r.present);
  if (!c.code) {
    // The list is tested for being empty first, because issues[0] on an empty vector would be
    // undefined behaviour while printing the failure.
    ASSERT_TRUE(r.marker) << (issues.empty() ? "" : issues[0].message);
    EXPECT_TRUE(issues.empty());
    return;
  }
  EXPECT_FALSE(r.marker);
  // Fatal on purpose: the checks below index issues[0].
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].code, *c.code);
  EXPECT_EQ(issues[0].message.substr(0, c.message_start.size()), c.message_start);
  EXPECT_EQ(issues[0].id, c.id);
  EXPECT_EQ(issues[0].path, dir.path().string());
  EXPECT_EQ(issues[0].marker_path, (dir / marker_file_name(c.read_as)).string());
}

// 45 bytes long, the starting point for the padded cases.
const std::string kValid = R"({"schemaVersion":1,"kind":"project","id":"p"})";
// Grows the valid marker to an exact size with spaces before the closing brace, where JSON ignores
// them. For 4096 it adds 4051 spaces. The total must be at least 45, or the unsigned subtraction
// wraps to a huge count.
std::string padded(std::size_t total) {
  std::string s = kValid;
  s.insert(s.size() - 1, std::string(total - s.size(), ' '));
  return s;
}

// The limit is inclusive: 4096 bytes pass, 4097 do not. The array form is accepted with its values
// in the order version, kind, id. Parsing is otherwise strict: extra, repeated or missing keys,
// 1.0 as a version, a capital in the kind, a byte order mark or a second value all give the
// malformed issue. The last three cases parse well and fail on a later rule, which is why they can
// name the identity.
INSTANTIATE_TEST_SUITE_P(
    Markers, ReadMarker,
    ::testing::Values(
        ReadCase{"valid", kValid, K::Project, {}, "", {}},
        ReadCase{"array_form", R"([1, "group", "g"])", K::Group, {}, "", {}},
        ReadCase{"whitespace_around", "\n " + kValid + "\n\n", K::Project, {}, "", {}},
        ReadCase{"exactly_limit", padded(4096), K::Project, {}, "", {}},
        ReadCase{"over_limit", padded(4097), K::Project, C::MarkerTooLarge, "Layout markers are limited to 4096 bytes", {}},
        ReadCase{"extra_key", R"({"schemaVersion":1,"kind":"project","id":"p","extra":1})", K::Project, C::MalformedMarker,
                 "Layout marker is not valid identity JSON: ", {}},
        ReadCase{"repeated_id", R"({"schemaVersion":1,"kind":"project","id":"p","id":"q"})", K::Project,
                 C::MalformedMarker, "Layout marker is not valid identity JSON: ", {}},
        ReadCase{"capital_kind", R"({"schemaVersion":1,"kind":"Project","id":"p"})", K::Project, C::MalformedMarker,
                 "Layout marker is not valid identity JSON: ", {}},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF" + kValid, K::Project, C::MalformedMarker,
                 "Layout marker is not valid identity JSON: ", {}},
        ReadCase{"float_version", R"({"schemaVersion":1.0,"kind":"project","id":"p"})", K::Project,
                 C::MalformedMarker, "Layout marker is not valid identity JSON: ", {}},
        ReadCase{"trailing_value", kValid + " {}", K::Project, C::MalformedMarker,
                 "Layout marker is not valid identity JSON: ", {}},
        ReadCase{"missing_key", R"({"schemaVersion":1,"kind":"project"})", K::Project, C::MalformedMarker,
                 "Layout marker is not valid identity JSON: ", {}},
        ReadCase{"version_two", R"({"schemaVersion":2,"kind":"group","id":"g"})", K::Group,
                 C::UnsupportedMarkerVersion, "Layout marker schema 2 is not supported", "g"},
        ReadCase{"kind_mismatch", R"({"schemaVersion":1,"kind":"group","id":"g"})", K::Project,
                 C::MarkerKindMismatch, "Layout marker kind does not match its file name", "g"},
        ReadCase{"bad_identity", R"({"schemaVersion":1,"kind":"group","id":" g"})", K::Group, C::InvalidIdentity,
                 "Layout marker identity is invalid", " g"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadMarkerEntry, MissingIsAbsentAndNonRegularIsReported) {
  velmar::test::TempDir dir;
  std::vector<MarkerIssue> issues;
  auto missing = read_marker(dir.path(), K::Group, issues);
  EXPECT_FALSE(missing.present);
  EXPECT_TRUE(issues.empty());

  // A directory and a link to a valid marker are both refused as entries.
  fs::create_directory(dir / ".velmar-group.json");
  // The target is a valid project marker, so the link would pass if the reader followed it.
  write_file(dir / "real.json", kValid);
  fs::create_symlink(dir / "real.json", dir / ".velmar-project.json");
  for (K kind : {K::Group, K::Project}) {
    // Emptied so that the count of one below belongs to this kind alone.
    issues.clear();
    auto r = read_marker(dir.path(), kind, issues);
    EXPECT_TRUE(r.present);
    EXPECT_FALSE(r.marker);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].code, C::NonRegularMarker);
    EXPECT_EQ(issues[0].message, "Layout markers must be regular files");
  }
}

// The marker is opened before its kind is known: a pipe must not block the
// read, and what cannot be opened at all (a link, a socket) is still named
// for its kind.
struct OddEntry {
  const char* name;
  // Creates the entry at the given path. A failed ASSERT inside leaves only this function, so the
  // test body still runs on.
  std::function<void(const fs::path&)> make;
};
class ReadOddMarker : public ::testing::TestWithParam<OddEntry> {};

TEST_P(ReadOddMarker, IsReportedAsNonRegular) {
  velmar::test::TempDir dir;
  GetParam().make(dir / ".velmar-group.json");
  std::vector<MarkerIssue> issues;
  auto r = read_marker(dir.path(), K::Group, issues);
  EXPECT_TRUE(r.present);
  EXPECT_FALSE(r.marker);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].code, C::NonRegularMarker);
  EXPECT_EQ(issues[0].message, "Layout markers must be regular files");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ReadOddMarker,
    ::testing::Values(OddEntry{"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
                      OddEntry{"dangling_link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); }},
                      OddEntry{"socket",
                               [](const fs::path& p) {
                                 int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                 sockaddr_un addr{};
                                 addr.sun_family = AF_UNIX;
                                 // sun_path is a short fixed array, and strcpy needs room for the
                                 // ending zero as well, hence less than and not equal. A long
                                 // temporary path fails here.
                                 ASSERT_LT(p.native().size(), sizeof addr.sun_path);
                                 std::strcpy(addr.sun_path, p.c_str());
                                 // Binding creates the file system entry, and closing the
                                 // descriptor does not remove it, so the reader meets a socket
                                 // nobody serves.
                                 ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
                                 ::close(s);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkerIssueJson, OmitsAbsentKeysAndKeepsOrder) {
  auto full = issue(C::DuplicateIdentity, "/r/A -- Project", fs::path("/r/A -- Project/.velmar-project.json"), "a", "m");
  EXPECT_EQ(to_json(full).dump(),
            R"({"code":"duplicate_identity","path":"/r/A -- Project","markerPath":"/r/A -- Project/.velmar-project.json","id":"a","message":"m"})");
  // With no marker path and no id both keys are left out, not written as null. The backslash in
  // /r/a\b comes out as a forward slash.
  auto bare = issue(C::SymbolicLayoutEntry, "/r/a\\b", std::nullopt, std::nullopt, "m");
  EXPECT_EQ(to_json(bare).dump(), R"({"code":"symbolic_layout_entry","path":"/r/a/b","message":"m"})");
}

TEST(ReadExactMarkerBytes, ReturnsTheBytesOrTheLimit) {
  velmar::test::TempDir dir;
  write_file(dir / "m.json", kValid);
  EXPECT_EQ(read_exact_marker_bytes(dir / "m.json").value(), kValid);
  // One byte over the limit. The content is not JSON either, but the error is about size.
  write_file(dir / "big.json", std::string(4097, ' '));
  auto big = read_exact_marker_bytes(dir / "big.json");
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().limit, "layout markers are limited to 4096 bytes");
  EXPECT_EQ(read_exact_marker_bytes(dir / "none.json").error().code, NativeError::Code::NotFound);
}

}  // namespace
}  // namespace velmar::project_layout
