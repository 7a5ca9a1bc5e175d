// The checks that keep conversation files out of listings and away from
// owning anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include "conversation_world.hpp"
#include "conversations/conversation_path.hpp"
#include "fs/conversation_directory.hpp"
#include "fs/conversation_file.hpp"
#include "fs/directory_listing.hpp"
#include "support/utf8.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// Pins down the recognition from the text alone, with no file involved. Where the head cannot be
// judged, as with invalid bytes or a front matter that runs on too long, the expected answer is
// that it is a conversation.
TEST(ConversationMarker, RecognisesHeadsByHeaderOrFrontMatter) {
  const std::string header = "# Conversation\n\n<!-- velmar-conversation/v1 {} -->\n\n";
  // The opening "---" line and the title line take 4 + 9 = 13 bytes, so the filler brings the head
  // to exactly 131072 bytes. The front matter is never closed. At this length it is still searched
  // and found to lack the key; with one more byte it counts as marked.
  const std::string cut_open_front_matter = "---\ntitle: x\n" + std::string(131072 - 13, 'a');
  // `why` is printed when a case fails. In the escape cases the doubled backslash puts a literal
  // backslash into the head: the text holds \x43, which is the letter C once the quoted key is
  // decoded.
  struct Case {
    const char* why;
    std::string head;
    bool expected;
  } cases[] = {
      {"LF header", header, true},
      {"header of any version", "# Conversation\n\n<!-- velmar-conversation/v7", true},
      {"two byte-order marks, then the CRLF header", "\xEF\xBB\xBF\xEF\xBB\xBF# Conversation\r\n\r\n<!-- velmar-conversation/v1", true},
      {"fence with blanks around it opens a front matter", "  ---  \nvelmarConversation: {}\n", true},
      {"indented fence is an ordinary line", "---\n  ---\nvelmarConversation: x\n---\n", true},
      {"key merely mentioned in a value", "---\ntitle: about velmarConversation files\n---\n", true},
      {"key spelt with a hex escape", "---\n\"velmar\\x43onversation\": {}\n---\n", true},
      {"key spelt with a \\u escape", "---\n\"velmar\\u0043onversation\": {}\n---\n", true},
      {"key spelt with a +-signed escape", "---\n\"velmar\\x+43onversation\": {}\n---\n", false},
      {"key broken over two lines", "---\n\"velmarConv\\\n    ersation\": {}\n---\n", true},
      {"CRLF body header after a front matter", "---\r\ntitle: x\r\n---\r\n# Conversation\r\n\r\n<!-- velmar-conversation/v1", true},
      {"LF body header after a front matter", "---\ntitle: x\n---\n" + header, true},
      {"a body header only after a first body line", "---\ntitle: x\n---\nintro\n" + header, false},
      {"ordinary note", "# Notes\n\nvelmarConversation is mentioned in the body\n", false},
      {"a fence only after the first line", "# Notes\n---\nvelmarConversation: x\n---\n", false},
      {"a fence after a byte-order mark", "\xEF\xBB\xBF---\nvelmarConversation: x\n---\n", true},
      {"a dashed first line that is no fence", "--- x\nvelmarConversation: x\n", false},
      {"heading without the comment", "# Conversation\n\nhello\n", false},
      {"blank line before the header", "\n" + header, false},
      {"front matter without the key", "---\ntitle: x\n---\nbody\n", false},
      {"an open front matter of exactly the head limit", cut_open_front_matter, false},
      {"an open front matter one byte longer", cut_open_front_matter + "a", true},
      {"invalid bytes", "---\n\xFF\xFEvelmarConversation\n", true},
      {"an invalid escaped scalar", "---\nk: \"\\uD800velmarConversatio\"\n---\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_conversation_marker(c.head), c.expected) << c.why;
    // A text known to be UTF-8 gets the same answer without a second check.
    if (is_valid_utf8(c.head)) {
      EXPECT_EQ(has_conversation_marker_in_utf8(c.head), c.expected) << c.why;
    }
  }
}

// A purely textual check; none of these paths has to exist. The folder directly above the file
// must bear the name in any letter case, so a file one level deeper does not count, and neither
// does a bare ".md", which has no stem.
TEST(ConversationPath, TellsByExtensionAndFolderName) {
  struct Case {
    const char* path;
    bool expected;
  } cases[] = {
      {"/w/n/Conversations/a.MD", true},       {"/w/n/CONVERSATIONS/a.markdown", true},
      {"/w/n/conversations/a.md", true},       {"/w/n/Conversations/a.mdx", false},
      {"/w/n/Conversations/.md", false},       {"/w/n/Conversation/a.md", false},
      {"a.md", false},                         {"/w/n/Conversations/sub/a.md", false},
  };
  for (const auto& c : cases) EXPECT_EQ(conversations::is_conversation_path(c.path), c.expected) << c.path;
}

// The C library's case folding follows the user's locale: a Turkish one
// lowers "I" to itself, so "CONVERSATIONS" would not match. The locale is
// built into a temporary folder when the system has none.
class TurkishLocale {
 public:
  TurkishLocale() {
    // The name is copied at once, because the string setlocale returns may be overwritten by the
    // next call.
    if (const char* was = std::setlocale(LC_ALL, nullptr)) was_ = was;
    // With an installed locale `built_` stays empty, and the destructor then leaves the
    // environment alone.
    if (std::setlocale(LC_ALL, "tr_TR.UTF-8")) return;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("velmar-locale-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Recorded before the build, so the folder is removed even if the build fails.
    built_ = folder;
    // The -c option writes the locale despite warnings. The quotes keep a temporary path with
    // spaces in one piece.
    const std::string build = "localedef -c -i tr_TR -f UTF-8 '" + (folder / "tr_TR.UTF-8").string() + "' >/dev/null 2>&1";
    // A result of -1 means that no child process could be started. If localedef itself fails, the
    // setlocale call below fails too, and active() reports it.
    if (std::system(build.c_str()) == -1) return;
    ::setenv("LOCPATH", folder.c_str(), 1);
    std::setlocale(LC_ALL, "tr_TR.UTF-8");
  }
  ~TurkishLocale() {
    // The old locale comes back first, before the files of the built one are deleted.
    std::setlocale(LC_ALL, was_.c_str());
    if (built_.empty()) return;
    ::unsetenv("LOCPATH");
    // The overload with an error code does not throw for a failed removal, which matters inside a
    // destructor.
    std::error_code ignored;
    fs::remove_all(built_, ignored);
  }
  // Asks the C library what is in force now, since the constructor can end without having switched
  // and does not say so.
  bool active() const {
    const char* now = std::setlocale(LC_ALL, nullptr);
    return now && std::string_view(now).starts_with("tr_TR");
  }

 private:
  // Used if the current locale cannot be read.
  std::string was_ = "C";
  fs::path built_;
};

TEST(ConversationPath, FoldsOnlyAsciiCaseWhateverTheLocale) {
  TurkishLocale turkish;
  // Without the locale the checks would pass for the wrong reason, so the test is skipped and not
  // counted as a success.
  if (!turkish.active()) GTEST_SKIP() << "no Turkish locale and none could be built";
  EXPECT_TRUE(conversations::is_conversation_path("/w/n/CONVERSATIONS/a.MD"));
  EXPECT_TRUE(conversations::is_conversation_path("/w/n/Conversations/a.MARKDOWN"));
}

class ConversationFolders : public test::ConversationWorld {};

TEST_F(ConversationFolders, AFolderCountsOnlyNextToTheExactMarker) {
  make_owner();
  fs::create_directories(root / "notes" / "Conversations");
  // The same name in lower case, next to the same valid marker. Here the spelling has to match
  // exactly, unlike in is_conversation_path, which ignores case.
  fs::create_directories(root / "notes" / "conversations");
  EXPECT_TRUE(is_conversation_directory(root / "notes" / "Conversations"));
  EXPECT_FALSE(is_conversation_directory(root / "notes" / "conversations"));

  const auto marker = root / "notes" / resource_files::kMarkerName;
  // A marker with a Windows line ending does not count: the content is compared exactly, not just
  // by its visible text.
  test::write_file(marker, "velmar-resource-folder/v1\r\n");
  EXPECT_FALSE(is_conversation_directory(root / "notes" / "Conversations"));
  fs::remove(marker);
  EXPECT_FALSE(is_conversation_directory(root / "notes" / "Conversations"));
  test::write_file(root / "real-marker", resource_files::kMarkerContent);
  // The link leads to a file with the correct content, so a check that followed it would accept
  // the folder.
  fs::create_symlink(root / "real-marker", marker);
  EXPECT_FALSE(is_conversation_directory(root / "notes" / "Conversations"));
}

TEST_F(ConversationFolders, AFileCheckNeverFollowsALink) {
  auto file = write_conversation("notes", test::kId, test::ready_transcript());
  // Adds the marker after the folder was made by write_conversation; the order does not matter as
  // long as both exist before the check.
  make_owner();
  EXPECT_TRUE(*is_conversation_file(EntryAt::of(file)));
  fs::create_symlink(file, root / "link.md");
  auto linked = is_conversation_file(EntryAt::of(root / "link.md"));
  // The link gives an error and not a plain "no", so a caller cannot mistake it for an ordinary
  // file and go on to read the conversation behind it.
  EXPECT_FALSE(linked.ok());
}

}  // namespace
}  // namespace velmar
