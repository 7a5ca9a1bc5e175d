// Native provider session mappings on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "conversation_world.hpp"
#include "conversations/session_context.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using conversations::Provider;
using conversations::SessionContext;
using test::Msg;

// The pending empty reply at the end is the one the run is to fill; the user message before it is
// the turn to send.
const std::vector<Msg> kFirstTurn = {{"user", "hello"}, {"assistant", "", "pending"}};
// The same conversation after the first reply was saved and a new turn sent.
const std::vector<Msg> kSecondTurn = {
    {"user", "hello"}, {"assistant", "final"}, {"user", "and now?"}, {"assistant", "", "pending"}};

// Gives the tests one conversation file that they rewrite between runs, and a config folder in
// which the mappings are kept. A test plays a first run that saves a session id, then a second run
// that tries to take it.
class SessionMappings : public test::ConversationWorld {
 protected:
  void SetUp() override {
    // The base class must be set up first, since the owner document, the conversation and the
    // config path all come from the world it prepares.
    ConversationWorld::SetUp();
    owner_doc = make_owner();
    file = write_conversation("notes", test::kId, test::transcript(test::kId, kFirstTurn));
    owner = conversations::RunOwner{"owner", "conversation", test::kId, owner_doc.string(), file.string()};
    config = world.config();
  }
  // Writes the messages to disk and reads them back through the real capture, so the context holds
  // what a run would see. It throws because gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  SessionContext capture(const std::vector<Msg>& messages) {
    test::write_file(file, test::transcript(test::kId, messages));
    auto c = SessionContext::capture(ctx.states(), owner);
    if (!c) throw std::runtime_error(c.error().text());
    return std::move(*c);
  }
  // A first run that saved session `id`, and the context of the second run.
  SessionContext after_first_run(Provider provider, std::optional<std::string> model, std::optional<std::uint64_t> tokens,
                                 const std::string& id = "session-1") {
    auto first = capture(kFirstTurn);
    EXPECT_TRUE(SessionContext::save_with_context_tokens(first, config, provider, model, id, "final", tokens).ok());
    // The rewritten file contains the reply "final", the same text that was passed to the save.
    // That is why the history stored by the first run matches the one the second run works out.
    return capture(kSecondTurn);
  }
  fs::path mapping_file(const SessionContext& c, Provider p) { return *SessionContext::path(c, config, p); }
  fs::path folder() { return config / conversations::kMappingFolder; }
  // Counts whatever lies in the folder, temporary files included. It throws when the folder does
  // not exist, so a count of 0 also shows that the folder was made.
  std::size_t entries() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()));
  }

  fs::path owner_doc, file, config;
  conversations::RunOwner owner;
};

TEST_F(SessionMappings, AMappingResumesTheNextRunOnceOnly) {
  auto second = after_first_run(Provider::Anthropic, std::nullopt, std::nullopt);
  const auto path = mapping_file(second, Provider::Anthropic);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits but keeps the set-id and sticky bits, so a stray one of
  // those would fail the comparison as well.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(::stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // The turn is the last user message. The stored history must therefore cover the messages
  // without the last two: here "hello" and "final", which is the first run's question with its
  // saved reply.
  EXPECT_EQ(second.turn, "and now?");
  // One compact object, its keys in the order readers of the file expect.
  EXPECT_EQ(test::read_file(path), "{\"version\":1,\"identity\":\"" + second.identity +
                                       "\",\"provider\":\"anthropic\",\"model\":null,\"session_id\":\"session-1\","
                                       "\"history\":\"" + *conversations::history({second.messages.begin(), second.messages.end() - 2}) +
                                       "\",\"context_input_tokens\":null}");

  // Taking hands out the id and deletes the file in one call, so a session cannot be resumed twice
  // from one mapping.
  EXPECT_EQ(*SessionContext::take(second, config, Provider::Anthropic, std::nullopt), "session-1");
  EXPECT_FALSE(fs::exists(path));
  // Nothing to resume is a success with an empty value, not an error; the outer star unwraps the
  // result and leaves the empty optional.
  EXPECT_EQ(*SessionContext::take(second, config, Provider::Anthropic, std::nullopt), std::nullopt);
}

TEST_F(SessionMappings, OnlyAnUnchangedConversationModelAndProviderResume) {
  // The token limit concerns OpenAi here: 63999 resumes, 64000 does not, and an unknown count is
  // treated like too many. Anthropic resumes at 10000000. A model left unset matches just another
  // unset one, so a run that now names "m" starts afresh.
  struct Case {
    const char* why;
    Provider saved_as;
    std::optional<std::string> saved_model;
    std::optional<std::uint64_t> tokens;
    Provider run_as;
    std::optional<std::string> run_model;
    bool resumes;
  } cases[] = {
      {"openai below the context limit", Provider::OpenAi, "m", 63999, Provider::OpenAi, "m", true},
      {"openai at the limit", Provider::OpenAi, "m", 64000, Provider::OpenAi, "m", false},
      {"openai of unknown size", Provider::OpenAi, "m", std::nullopt, Provider::OpenAi, "m", false},
      {"anthropic of any size", Provider::Anthropic, "m", 10000000, Provider::Anthropic, "m", true},
      {"default model asked again", Provider::Gemini, std::nullopt, std::nullopt, Provider::Gemini, std::nullopt, true},
      {"default model, now a named one", Provider::Gemini, std::nullopt, std::nullopt, Provider::Gemini, "m", false},
      {"another model", Provider::Xai, "m", std::nullopt, Provider::Xai, "n", false},
      {"another provider", Provider::Xai, "m", std::nullopt, Provider::Gemini, "m", false},
  };
  for (const auto& c : cases) {
    auto second = after_first_run(c.saved_as, c.saved_model, c.tokens);
    auto taken = SessionContext::take(second, config, c.run_as, c.run_model);
    // A mapping that does not fit must come back as an empty value; an error here would mean that
    // the run could not start at all.
    ASSERT_TRUE(taken.ok()) << c.why;
    EXPECT_EQ(taken->has_value(), c.resumes) << c.why;
    // A row may leave its mapping behind, as when the run asks for another provider. Clearing the
    // folder keeps it from reaching the next row.
    fs::remove_all(folder());
  }
}

TEST_F(SessionMappings, AChangedHistoryOrFolderMakesTheMappingUnusable) {
  auto first = capture(kFirstTurn);
  ASSERT_TRUE(SessionContext::save_with_context_tokens(first, config, Provider::Anthropic, std::nullopt, "s", "final", 1).ok());
  // One earlier reply differs from the "final" that was saved, so the provider's session no longer
  // matches what the user sees.
  auto edited = capture({{"user", "hello"}, {"assistant", "final, edited"}, {"user", "and now?"}, {"assistant", "", "pending"}});
  EXPECT_EQ(*SessionContext::take(edited, config, Provider::Anthropic, std::nullopt), std::nullopt);
  EXPECT_FALSE(fs::exists(mapping_file(edited, Provider::Anthropic))) << "an unusable mapping is still consumed";

  // The resource folder restored from a copy: same paths, new inodes.
  after_first_run(Provider::Anthropic, std::nullopt, 1);
  // The original is moved aside and kept, not deleted. While it exists its inodes stay in use, so
  // the copy is certain to get new ones.
  fs::rename(root / "notes", root / "notes-old");
  fs::copy(root / "notes-old", root / "notes", fs::copy_options::recursive);
  auto restored = capture(kSecondTurn);
  EXPECT_EQ(*SessionContext::take(restored, config, Provider::Anthropic, std::nullopt), std::nullopt);

  // Renamed away and back: the same folders, still usable.
  after_first_run(Provider::Anthropic, std::nullopt, 1);
  // A rename keeps the inode, so the mapping's identity still matches once the folder has its old
  // path again.
  fs::rename(root / "notes", root / "away");
  fs::rename(root / "away", root / "notes");
  auto moved_back = capture(kSecondTurn);
  EXPECT_EQ(*SessionContext::take(moved_back, config, Provider::Anthropic, std::nullopt), "session-1");
}

TEST_F(SessionMappings, AnUnsettledEarlierReplyNeitherResumesNorSaves) {
  // The first reply is still pending, with partial text, so the history before the new turn is not
  // settled.
  auto unsettled = capture({{"user", "a"}, {"assistant", "partial", "pending"}, {"user", "b"}, {"assistant", "", "pending"}});
  // The save reports success and writes nothing. Losing the chance to resume is not a failure of
  // the run that has just finished.
  ASSERT_TRUE(SessionContext::save_with_context_tokens(unsettled, config, Provider::Anthropic, std::nullopt, "s", "r", 1).ok());
  EXPECT_FALSE(fs::exists(mapping_file(unsettled, Provider::Anthropic)));
  // An empty history has a value too, the digest of an empty JSON array, so a first turn is not
  // mistaken for an unsettled conversation.
  EXPECT_EQ(conversations::history({}), conversations::digest("[]"));
}

TEST_F(SessionMappings, RefusesForeignFilesAndFolders) {
  auto second = after_first_run(Provider::Anthropic, std::nullopt, 1);
  const auto path = mapping_file(second, Provider::Anthropic);
  const auto not_private = test::invalid("Local AI mapping is not a private bounded file");

  ::chmod(path.c_str(), 0644);
  // Mode 0644 lets group and others read the file, and the content is otherwise untouched.
  EXPECT_EQ(SessionContext::take(second, config, Provider::Anthropic, std::nullopt).error().to_json(), not_private);
  // A file refused for its mode is left where it is, whereas a private one with unusable content
  // is consumed.
  EXPECT_TRUE(fs::exists(path));

  // Padded with trailing white space: exactly the limit is read.
  std::string text = test::read_file(path);
  ::chmod(path.c_str(), 0600);
  // JSON allows white space at the end, so the padding changes the size and not the meaning.
  test::write_file(path, text + std::string(conversations::kMaxMappingBytes - text.size(), ' '));
  EXPECT_EQ(*SessionContext::take(second, config, Provider::Anthropic, std::nullopt), "session-1");
  // The take above deleted the file, so this write makes a new one and its mode must be set again.
  // Without that, the refusal could come from the mode instead of the one byte too many.
  test::write_file(path, text + std::string(conversations::kMaxMappingBytes + 1 - text.size(), ' '));
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(SessionContext::take(second, config, Provider::Anthropic, std::nullopt).error().to_json(), not_private);

  // The first and third drop the closing brace to add a key: one unknown, one a repetition. These
  // files are small and private, so they get as far as the parser, are found unusable and are
  // deleted without an error.
  for (std::string bad : {text.substr(0, text.size() - 1) + ",\"extra\":1}", std::string("not json"),
                          text.substr(0, text.size() - 1) + ",\"version\":1}"}) {
    test::write_file(path, bad);
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(*SessionContext::take(second, config, Provider::Anthropic, std::nullopt), std::nullopt) << bad;
    EXPECT_FALSE(fs::exists(path)) << bad;
  }

  ::chmod(folder().c_str(), 0755);
  EXPECT_EQ(SessionContext::take(second, config, Provider::Anthropic, std::nullopt).error().to_json(),
            test::invalid("Local AI mapping requires an owner-only directory"));
  // Saving applies the same rule to the folder as taking does, and it refuses the folder instead
  // of tightening its mode.
  EXPECT_EQ(SessionContext::save_with_context_tokens(second, config, Provider::Anthropic, std::nullopt, "s", "r", 1)
                .error()
                .to_json(),
            test::invalid("Local AI mapping requires an owner-only directory"));
}

TEST_F(SessionMappings, RefusesUnsafeSessionIds) {
  auto first = capture(kFirstTurn);
  // A character outside the permitted set, one character too many, and no character.
  for (std::string id : {std::string("a.b"), std::string(129, 'a'), std::string()}) {
    auto r = SessionContext::save_with_context_tokens(first, config, Provider::Anthropic, std::nullopt, id, "r", 1);
    EXPECT_EQ(r.error().to_json(), test::invalid("Provider returned an invalid session identifier"));
  }
  // The id is checked before the folder is made, so a refused id leaves no trace on disk.
  EXPECT_FALSE(fs::exists(folder()));
  // With the 129 refused above, this fixes the longest accepted id at 128 characters.
  EXPECT_TRUE(SessionContext::save_with_context_tokens(first, config, Provider::Anthropic, std::nullopt,
                                                       std::string(128, 'a'), "r", 1)
                  .ok());
}

// Each mapping serves one run, so a folder that only fills would end native
// resume for good: the oldest mapping makes room instead.
TEST_F(SessionMappings, AFullFolderGivesUpItsOldestMapping) {
  auto first = capture(kFirstTurn);
  // Asking for the path creates the folder as a side effect, and the files below are written into
  // it.
  ASSERT_TRUE(SessionContext::path(first, config, Provider::Anthropic).ok());
  for (std::size_t i = 0; i < 600; ++i) {
    char name[80];
    // The names have the form of real mappings, 64 digits and a provider, since entries of another
    // form would not be evicted. The 76 characters and the end mark fit into the 80.
    std::snprintf(name, sizeof name, "%064zu-openai.json", i);
    test::write_file(folder() / name, "{}");
    // The times rise with i, so age follows the number however fast the files are written.
    struct timeval times[2] = {{static_cast<time_t>(100000 + i), 0}, {static_cast<time_t>(100000 + i), 0}};
    ::utimes((folder() / name).c_str(), times);
  }
  ASSERT_TRUE(SessionContext::save_with_context_tokens(first, config, Provider::Anthropic, std::nullopt, "s", "final", 1).ok());
  EXPECT_TRUE(fs::exists(mapping_file(first, Provider::Anthropic)));
  // 600 files and the new one make 601. Evicting numbers 0 to 88 removes 89 and leaves 512, so 89
  // is the oldest one kept and 88 the last to go.
  EXPECT_EQ(entries(), conversations::kMaxMappings);
  char oldest_kept[80];
  std::snprintf(oldest_kept, sizeof oldest_kept, "%064zu-openai.json", std::size_t{89});
  EXPECT_TRUE(fs::exists(folder() / oldest_kept));
  std::snprintf(oldest_kept, sizeof oldest_kept, "%064zu-openai.json", std::size_t{88});
  EXPECT_FALSE(fs::exists(folder() / oldest_kept));

  // Replacing its own mapping in a full folder evicts nothing.
  ASSERT_TRUE(SessionContext::save_with_context_tokens(first, config, Provider::Anthropic, std::nullopt, "t", "final", 1).ok());
  EXPECT_EQ(entries(), conversations::kMaxMappings);

  // Entries that are not mappings are never removed; then nothing is written.
  fs::remove_all(folder());
  ASSERT_TRUE(SessionContext::path(first, config, Provider::Anthropic).ok());
  // Directories take up every place but may not be evicted. The save then gives up its own mapping
  // and still reports success.
  for (int i = 0; i < 512; ++i) fs::create_directory(folder() / std::to_string(i));
  ASSERT_TRUE(SessionContext::save_with_context_tokens(first, config, Provider::Anthropic, std::nullopt, "s", "final", 1).ok());
  EXPECT_FALSE(fs::exists(mapping_file(first, Provider::Anthropic)));
  EXPECT_EQ(entries(), 512u);
}

TEST_F(SessionMappings, ATurnWithImagesCarriesThemFirst) {
  // The fourth field is raw JSON put into the message's attributes, which is why it starts with a
  // comma.
  auto with_images = capture({{"user", "look", "completed", ",\"images\":[{\"id\":\"i\",\"name\":\"a.png\"}]"},
                              {"assistant", "", "pending"}});
  // A turn without images is the bare text; with images it becomes a JSON object, compared as text
  // so that the order of its keys counts.
  EXPECT_EQ(with_images.turn, "{\"images\":[{\"id\":\"i\",\"name\":\"a.png\"}],\"text\":\"look\"}");
}

TEST_F(SessionMappings, CaptureRefusesWhatTheRunCannotUse) {
  // Written directly, because the capture helper would throw on the refusal this test wants to
  // see. The last reply is completed, so there is no pending one to fill.
  test::write_file(file, test::transcript(test::kId, {{"user", "a"}, {"assistant", "b"}}));
  EXPECT_EQ(SessionContext::capture(ctx.states(), owner).error().to_json(),
            test::invalid("Save an editable conversation before starting an AI turn"));
  // The size is reported ahead of the format, although this text is no conversation either.
  test::write_file(file, std::string(conversations::kMaxTranscriptBytes + 1, 'a'));
  EXPECT_EQ(SessionContext::capture(ctx.states(), owner).error().to_json(), test::invalid("AI conversation exceeds 4 MiB"));
  fs::remove(file);
  // A missing file fails while its path is resolved, before anything is read.
  EXPECT_EQ(SessionContext::capture(ctx.states(), owner).error().operation, "Resolve AI conversation");
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

TEST_F(SessionMappings, AFailedCheckpointWriteLeavesNothingBehind) {
  auto first = capture(kFirstTurn);
  // A failed ASSERT leaves the test at once. The destructor then still clears the hook, which is
  // global and would make file steps fail in later tests.
  struct HookReset {
    ~HookReset() { set_fs_step_hook(nullptr); }
  } reset;
  for (std::string step : {"Create local AI checkpoint", "Write local AI checkpoint", "Save local AI checkpoint"}) {
    // The hook is asked at each named step: a nonzero errno makes that step fail, 0 lets it go on.
    // One pass of the loop thus fails at exactly one step, after the earlier ones have really run.
    set_fs_step_hook([step](std::string_view s) { return s == step ? EIO : 0; });
    auto r = SessionContext::save_with_context_tokens(first, config, Provider::Anthropic, std::nullopt, "s", "final", 1);
    set_fs_step_hook(nullptr);
    ASSERT_FALSE(r.ok()) << step;
    EXPECT_EQ(r.error().operation, step);
    // The checkpoint's own steps name no path: the temporary name is ours.
    EXPECT_EQ(r.error().io_path, std::nullopt) << step;
    // For the later steps a temporary file already exists when the failure comes, so an empty
    // folder shows that it was cleaned up.
    EXPECT_EQ(entries(), 0u) << step;
  }
}

TEST_F(SessionMappings, AMappingThatCannotBeWrittenAsJsonIsRefused) {
  auto first = capture(kFirstTurn);
  // The byte FF is not valid UTF-8, so the model name cannot be put into JSON text.
  auto r = SessionContext::save_with_context_tokens(first, config, Provider::Anthropic, std::string("model\xFF"), "s",
                                                    "final", 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_json(), test::invalid("Invalid AI checkpoint"));
  // The folder has been made by then, but neither a mapping nor a temporary file is in it.
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
}  // namespace velmar
