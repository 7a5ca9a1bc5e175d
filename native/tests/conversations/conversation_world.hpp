/*
 * Builds a temporary workspace with documents, managed folders and transcripts, and runs commands
 * against it through the handler table. SetUp loads the grants, hands the registry to the running
 * context and registers the conversation handlers, so a test can use call() straight away. The
 * free functions compose transcript text from messages, and the fixture's methods write that text
 * where the commands look for it. Tests then compare answers through error_of and invalid, which
 * both give JSON with the same key order.
 */
#pragma once
// Real folders under a workspace grant, a document with its managed
// resource folder, and conversation files written in the page's format.
#include <sys/stat.h>


#include "catalogue/dispatch_wait.hpp"
#include "conversations/conversation_commands.hpp"
#include "fs/file_fixture.hpp"
#include "fs/fs_step.hpp"
#include "fs/resource_folder.hpp"

namespace velmar::test {

inline constexpr const char* kId = "0b7c3a52-8d1e-4f6a-9b2c-1d2e3f4a5b6c";
inline constexpr const char* kOtherId = "9f0e1d2c-3b4a-4c5d-8e6f-7a8b9c0d1e2f";

struct Msg {
  std::string role;
  std::string content;
  std::string status = "completed";
  // Inserted as it stands after the status, so it must begin with a comma and be valid JSON
  // members.
  std::string extra;  // more attribute members, ",\"k\":v" form
};

// Counts UTF-16 units from UTF-8 bytes: continuation bytes add nothing, a lead byte of 0xF0 or
// above adds two (a surrogate pair), and other bytes add one. The em dash E2 80 94 gives 1, a
// four-byte emoji gives 2. The input must be valid UTF-8.
inline std::size_t utf16_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

inline std::string message_block(const Msg& m, std::size_t index) {
  // The remainder keeps the seconds at two digits: index 12 gives 09:15:02, while its id stays
  // m12. Times therefore repeat after ten messages, but ids do not.
  const std::string at = "2025-01-31T09:15:0" + std::to_string(index % 10) + ".000Z";
  // Role, status and content go in unescaped, so callers must avoid quotes in the first two. The
  // length covers the content alone, without the line breaks around it.
  return "## " + m.role + " \u2014 " + at + "\n\n<!-- velmar-message/v1 {\"id\":\"m" + std::to_string(index) +
         "\",\"role\":\"" + m.role + "\",\"createdAt\":\"" + at + "\",\"status\":\"" + m.status + "\"" + m.extra +
         ",\"length\":" + std::to_string(utf16_length(m.content)) + "} -->\n" + m.content +
         "\n<!-- /velmar-message -->\n\n";
}

inline std::string transcript(const std::string& id, const std::vector<Msg>& messages) {
  std::string text = "---\nvelmarConversation: {version: 1, id: " + id + "}\n---\n# Conversation\n\n" +
                     "<!-- velmar-conversation/v1 {\"id\":\"" + id +
                     "\",\"title\":\"New chat\",\"draft\":\"\",\"archived\":false} -->\n\n";
  for (std::size_t i = 0; i < messages.size(); ++i) text += message_block(messages[i], i);
  return text;
}

// A conversation ready for a new turn.
inline std::string ready_transcript(const std::string& id = kId) {
  // The closing assistant message is pending with empty content, so its recorded length is 0.
  return transcript(id, {{"user", "earlier"}, {"assistant", "answer"}, {"user", "now?"}, {"assistant", "", "pending"}});
}

class ConversationWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = world.load();
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, world.granted()).ok());
    ctx.states().manage(registry);
    // Canonical, so that paths built from it compare equal to those the commands return even if
    // the temporary folder is reached through a link.
    root = std::filesystem::canonical(world.granted());
    conversations::register_conversation_handlers(handlers);
  }

  // notes.md with its managed resource folder "notes".
  std::filesystem::path make_owner(const std::string& stem = "notes", bool managed = true) {
    auto doc = root / (stem + ".md");
    write_file(doc, "# Notes\n");
    if (managed) {
      std::filesystem::create_directories(root / stem);
      write_file(root / stem / resource_files::kMarkerName, resource_files::kMarkerContent);
    }
    return doc;
  }
  // Creates the folders it needs but no marker. A test that needs a managed folder must call
  // make_owner as well, before or after.
  std::filesystem::path write_conversation(const std::string& stem, const std::string& id, const std::string& text) {
    auto folder = root / stem / "Conversations";
    std::filesystem::create_directories(folder);
    write_file(folder / (id + ".md"), text);
    return folder / (id + ".md");
  }

  catalogue::Answer call(const std::string& name, Json payload) {
    return dispatch_and_wait(handlers, ctx, name, std::move(payload));
  }

  FileWorld world;
  std::shared_ptr<GrantRegistry> registry;
  std::filesystem::path root;
  catalogue::HandlerTable handlers;
  RunningContext ctx;  // last: its runtime stops first
};

// The error's JSON with keys sorted, for comparison.
inline nlohmann::json error_of(const catalogue::Answer& a) {
  // A success becomes the string "ok", which differs from any error object, so a comparison fails
  // readably and error() is not called on a success.
  return a.ok() ? nlohmann::json("ok") : nlohmann::json::parse(a.error().dump());
}

inline nlohmann::json invalid(const std::string& message) {
  return {{"code", "invalid_argument"}, {"message", message}};
}

}  // namespace velmar::test
