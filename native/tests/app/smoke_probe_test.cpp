/*
 * Checks the probe that writes a marker file to the path named in an environment variable.
 * release_smoke_probe takes no arguments, so the tests set the variable around the call and
 * compare the answer or the error as JSON. The checks run in a fixed order, from the text of the
 * path through the temporary folder and the marker's parent to the entry itself. Several tests
 * depend on that order to tell which check refused.
 */
#include "app/smoke_probe.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/scoped_env.hpp"
#include "support/states_only_context.hpp"
#include "support/system_temp_dir.hpp"
#include "support/temp_dir.hpp"

namespace velmar::app {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

constexpr const char* kMarkerVar = "VELMAR_RELEASE_SMOKE_MARKER";

// The variable has to stay set until the probe has returned, so env lives to the end of the
// function.
Result<bool, NativeError> probe_with(const std::string& marker) {
  ScopedEnv env(kMarkerVar, marker);
  return release_smoke_probe();
}

// A success gives null JSON, so an unexpected success shows up as a failed comparison and no error
// is read from a result that has none.
nlohmann::json error_of(const Result<bool, NativeError>& r) { return r.ok() ? nlohmann::json() : r.error().to_json(); }

nlohmann::json invalid(const char* message) { return {{"code", "invalid_argument"}, {"message", message}}; }

TEST(ReleaseSmokeProbe, UnsetAnswersFalse) {
  // Unset means that no probe was asked for and is no error, unlike a variable that is set but
  // empty, which is refused in the next test.
  ScopedEnv env(kMarkerVar, std::nullopt);
  auto r = release_smoke_probe();
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
}

// Refused from the text alone: "/nonexistent" would give an io_error if
// anything were looked up.
TEST(ReleaseSmokeProbe, RefusesMalformedPathsBeforeAnyAccess) {
  struct Case {
    const char* marker;
    const char* message;
  } cases[] = {
      {"", "Release smoke marker must be an absolute path"},
      {"relative/marker", "Release smoke marker must be an absolute path"},
      {"/nonexistent-velmar/../tmp/marker", "Release smoke marker cannot contain relative path components"},
      {"/nonexistent-velmar/./marker", "Release smoke marker cannot contain relative path components"},
      {"/nonexistent-velmar/..", "Release smoke marker cannot contain relative path components"},
      {"/", "Release smoke marker has no file name"},
      {"/nonexistent-velmar/", "Release smoke marker has no file name"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(probe_with(c.marker)), invalid(c.message)) << c.marker;
}

TEST(ReleaseSmokeProbe, WritesTheIdentifierOnceThenAnswersAlreadyExists) {
  TempDir dir;
  auto marker = dir / "marker";
  auto first = probe_with(marker.string());
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_TRUE(*first);
  // Read in binary and compared whole, so an added line break would fail: the file holds the 14
  // bytes of the identifier and nothing else.
  std::ifstream in(marker, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "com.velmar.app");
  EXPECT_EQ(text.str().size(), 14u);

  // The first call left the marker in place, and a second one must report it instead of writing
  // again.
  EXPECT_EQ(error_of(probe_with(marker.string())),
            (nlohmann::json{{"code", "already_exists"}, {"path", marker.string()}}));
}

TEST(ReleaseSmokeProbe, RefusesPlacesOutsideTheTemporaryFolder) {
  TempDir dir;
  // By its text the marker lies inside the temporary folder, but the link leads to the root. The
  // error names the resolved path, which shows that the place was judged after following links.
  fs::create_directory_symlink("/", dir / "out");
  EXPECT_EQ(error_of(probe_with((dir / "out" / "velmar-smoke-marker").string())),
            (nlohmann::json{{"code", "access_denied"}, {"path", "/velmar-smoke-marker"}}));
  EXPECT_FALSE(fs::exists("/velmar-smoke-marker"));

  // Resolved first because the error carries the resolved path, which differs from the plain one
  // when the temporary folder is reached through a link.
  auto tmp = fs::canonical(system_temp_dir());
  EXPECT_EQ(error_of(probe_with(tmp.string())), (nlohmann::json{{"code", "access_denied"}, {"path", tmp.string()}}))
      << "the temporary folder itself is not inside it";
}

TEST(ReleaseSmokeProbe, RefusesAMarkerInTheHomeFolder) {
  std::error_code ec;
  const char* home_var = std::getenv("HOME");
  auto home = fs::canonical(home_var ? home_var : "", ec);
  auto tmp = fs::canonical(system_temp_dir());
  // The added slash keeps a sibling from matching: with /tmp as the temporary folder, /tmp/me
  // counts as inside and /tmpfoo does not. ec is set when the home folder could not be resolved.
  if (ec || home == tmp || home.string().starts_with(tmp.string() + "/"))
    GTEST_SKIP() << "no home folder outside the temporary folder";
  auto in_home = home / "velmar-smoke-marker-test";
  EXPECT_EQ(error_of(probe_with(in_home.string())),
            (nlohmann::json{{"code", "access_denied"}, {"path", in_home.string()}}));
  EXPECT_FALSE(fs::exists(in_home));
}

TEST(ReleaseSmokeProbe, RefusesExistingEntriesThatAreNotFiles) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  // The link's target does not exist, so opening it for writing would create the file nowhere. The
  // last check shows that the link was not followed.
  fs::create_symlink(dir / "nowhere", dir / "link");
  EXPECT_EQ(error_of(probe_with((dir / "folder").string())),
            invalid("Release smoke marker target is not a regular file"));
  EXPECT_EQ(error_of(probe_with((dir / "link").string())), invalid("Release smoke marker cannot be a symbolic link"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(ReleaseSmokeProbe, MissingParentIsAnIoError) {
  TempDir dir;
  // The error names this missing folder, not the marker in it, since the folder is what gets
  // resolved.
  auto parent = dir / "absent";
  EXPECT_EQ(error_of(probe_with((parent / "marker").string())),
            (nlohmann::json{{"code", "io_error"},
                            {"operation", "Resolve release smoke marker directory"},
                            {"path", parent.string()},
                            {"message", "No such file or directory (os error 2)"}}));
}

// The temporary folder is resolved before the marker's own folder: with it
// gone, that is the failure named, whatever the marker.
TEST(ReleaseSmokeProbe, UnresolvableTemporaryFolderIsAnIoError) {
  TempDir dir;
  // Both this folder and the marker's parent are missing, so the operation named in the error
  // shows which was resolved first. dir itself is made before TMPDIR changes and so does not
  // depend on the missing folder.
  const auto gone = dir / "gone-tmp";
  ScopedEnv tmpdir("TMPDIR", gone.string());
  EXPECT_EQ(error_of(probe_with((dir / "absent" / "marker").string())),
            (nlohmann::json{{"code", "io_error"},
                            {"operation", "Resolve operating-system temporary directory"},
                            {"path", gone.string()},
                            {"message", "No such file or directory (os error 2)"}}));
}

TEST(ReleaseSmokeProbeCommand, AnswersTheProbe) {
  TempDir dir;
  // Stays set for both calls, so the second meets the marker that the first one wrote.
  ScopedEnv env(kMarkerVar, (dir / "marker").string());
  test::StatesOnlyContext ctx;
  auto first = release_smoke_probe_command(ctx, {});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, true);
  auto second = release_smoke_probe_command(ctx, {});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error()["code"], "already_exists");
}

}  // namespace
}  // namespace velmar::app
