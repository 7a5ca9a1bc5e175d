/*
 * Covers the contacts commands, the icon command and the two text readers behind bridge answers.
 * The command tests go through a scripted bridge that can be held and that counts its calls, while
 * the reader tests pass texts straight to the parsing functions. Contacts use a manual clock for
 * their timeout. The icon tests need real folders and a grant, since a path must lie under a
 * granted root before the bridge is asked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "bridge/bridge_text.hpp"
#include "fs/grant_registry.hpp"
#include "support/temp_dir.hpp"
#include "services/app_icons/app_icon_bridge.hpp"
#include "services/contacts/contacts_service.hpp"
#include "services/service_calls.hpp"

namespace velmar {
namespace {

using test::ServiceCalls;

// All five fields are filled in, if only with empty text, because a contact that lacks one of them
// is refused before its values are looked at.
Json contact(Json extra = Json::object()) {
  Json c{{"givenName", "Ada"}, {"familyName", ""}, {"organization", ""}, {"email", ""}, {"phone", ""}};
  c.update(extra);
  return {{"contact", c}};
}

class ContactsCommands : public ::testing::Test, public ServiceCalls {
 protected:
  ContactsCommands() { ctx.states().manage(std::make_shared<services::ContactsService>(test::scripted_contacts(), clock)); }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

// The limits are 256 bytes for a query, 512 for a field and 128 for an identifier, and each case
// is one over. A NUL byte gets the same message as excess length. Names of white space alone do
// not count as names, and an email or phone number does not make up for them.
TEST_F(ContactsCommands, RefusesBadValuesBeforeTheBridge) {
  struct Case {
    const char* command;
    Json payload;
    const char* message;
  };
  const Case cases[] = {
      {"contacts_search", {{"query", std::string(257, 'q')}}, "Contact search is too long"},
      {"contacts_search", {{"query", std::string("a\0b", 3)}}, "Contact search is too long"},
      {"contacts_create", contact({{"phone", std::string(513, '1')}}), "Contact field is too long"},
      {"contacts_create", contact({{"organization", std::string("x\0", 2)}}), "Contact field is too long"},
      {"contacts_create", contact({{"givenName", " \t"}, {"familyName", "\n"}, {"email", "a@b.c"}, {"phone", "1"}}),
       "A contact needs a name or a company"},
      {"contacts_open", {{"id", ""}}, "Not a contact identifier"},
      {"contacts_open", {{"id", std::string(129, 'a')}}, "Not a contact identifier"},
      {"contacts_open", {{"id", "a b"}}, "Not a contact identifier"},
      {"contacts_open", {{"id", "a/b"}}, "Not a contact identifier"},
      {"contacts_open", {{"id", "\xc3\xa9"}}, "Not a contact identifier"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.payload);
    ASSERT_FALSE(answer) << c.message;
    EXPECT_EQ(answer.error()["code"], "invalid_argument");
    EXPECT_EQ(answer.error()["message"], c.message);
  }
  // A payload of the wrong shape gives a plain string as its error, not an object with a code.
  auto shaped = call("contacts_create", {{"contact", {{"givenName", "Ada"}}}});
  ASSERT_FALSE(shaped);
  EXPECT_EQ(shaped.error(), "invalid args `contact` for command `contacts_create`: missing field `familyName`");
  EXPECT_EQ(script.calls, 0);
  // Dashes and colons belong to identifiers, unlike the space, slash and accented letter refused
  // above.
  EXPECT_TRUE(services::is_contact_identifier("ABC-123:XYZ"));
}

TEST_F(ContactsCommands, PassesTheQueryAndFieldsAsGiven) {
  script.answer = "[]";
  ASSERT_TRUE(call("contacts_search", {{"query", std::string(256, 'q')}}));
  EXPECT_EQ(script.last_query.size(), 256u);
  script.answer = R"({"phone":"","email":"","organization":"Initech","name":"Initech","id":"x","more":1})";
  // A company alone is enough. The unknown key "more" in the answer is dropped from the result.
  auto created = call("contacts_create", contact({{"givenName", ""}, {"organization", " Initech "}, {"phone", std::string(512, '1')}}));
  ASSERT_TRUE(created) << created.error().dump();
  EXPECT_EQ(*created, Json::parse(R"({"id":"x","name":"Initech","organization":"Initech","email":"","phone":""})"));
  // For a creation the recorded query is the contact as JSON. Its spaces are intact, so trimming
  // serves only the check for a name and does not change what is sent.
  EXPECT_EQ(Json::parse(script.last_query)["organization"], " Initech ");  // the bridge trims
}

// A null message leaves the text unchecked, as it comes from the JSON reader. A missing field and
// a repeated key are both decoding failures.
TEST_F(ContactsCommands, ReadsTheBridgesAnswers) {
  struct Case {
    std::optional<std::string> answer;
    const char* command;
    const char* operation;
    const char* message;
  };
  const Case cases[] = {
      {" error: contacts access denied\n", "contacts_search", "Contact search", "contacts access denied"},
      {std::nullopt, "contacts_status", "Contacts authorization", "contacts bridge returned no data"},
      {R"([{"id":"a","name":"A"}])", "contacts_search", "Decode contacts", nullptr},
      {R"({"id":"a","id":"b","name":"","organization":"","email":"","phone":""})", "contacts_create", "Decode contact", nullptr},
  };
  for (const auto& c : cases) {
    script.answer = c.answer;
    auto answer = call(c.command, std::string(c.command) == "contacts_create" ? contact() : Json{{"query", "a"}});
    ASSERT_FALSE(answer) << c.command;
    EXPECT_EQ(answer.error()["operation"], c.operation);
    if (c.message) {
      EXPECT_EQ(answer.error()["message"], c.message);
    }
  }
}

TEST_F(ContactsCommands, AStalledAddressBookAnswersAfter120Seconds) {
  script.hold();
  auto waiting = start("contacts_request_access");
  ASSERT_TRUE(clock->wait_parked(1));
  clock->advance(std::chrono::seconds(119));
  // Waiting for the request to park again proves it woke at 119 seconds and chose to go on, so the
  // check that nothing arrived is not just early.
  ASSERT_TRUE(clock->wait_parked(1));
  EXPECT_FALSE(waiting->arrived());
  clock->advance(std::chrono::seconds(1));
  auto answer = waiting->wait();
  ASSERT_FALSE(answer);
  // The timeout is reported as an io_error with a message, not under a timeout code of its own.
  EXPECT_EQ(answer.error(), Json::parse(
      R"({"code":"io_error","message":"Contacts did not respond","operation":"Contacts access request","path":null})"));
}

// Text is trimmed first, then tested for "error: " with its space. Trimming "error: " removes that
// space, so it is read as a value. An incomplete UTF-8 sequence at the end becomes the replacement
// character instead of failing the read.
TEST(BridgeText, ReadsResultsByOneRule) {
  struct Case {
    const char* text;  // null: no result
    bool ok;
    std::string value;
  };
  const Case cases[] = {
      {nullptr, false, "no data"},
      {"  \n error: it broke \t", false, "it broke"},
      {"error: ", true, "error:"},  // the prefix is looked for after trimming
      {"Error: a name", true, "Error: a name"},
      {" [] ", true, "[]"},
      {"caf\xc3", true, "caf\xef\xbf\xbd"},
  };
  // Static storage lets the freeing lambda reach the counter without a capture.
  static std::atomic<int> freed{0};
  for (const auto& c : cases) {
    // The reader takes over the text and frees it, so it needs an allocated copy and not the
    // literal.
    char* text = c.text ? bridge::copy_text(c.text) : nullptr;
    const int before = freed;
    auto read = bridge::take_bridge_string(text, [](char* t) { ++freed; std::free(t); }, "no data");
    EXPECT_EQ(read.ok(), c.ok) << (c.text ? c.text : "NULL");
    EXPECT_EQ(read.ok() ? *read : read.error(), c.value);
    // Errors are freed just like values, and the function is not called for a null pointer.
    EXPECT_EQ(freed - before, c.text ? 1 : 0);
  }
}

// White space around the text is trimmed, but a newline inside it is refused, as is padding in the
// middle or one sign too many. The last text has 11 + 1048566 = 1048577 characters, one more than
// 1 MiB. That is also no multiple of four, yet the size message is expected, so the size is
// checked before the form.
TEST(AppIconText, AcceptsOnlyWholePngBase64) {
  const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==";
  struct Case {
    std::string text;
    std::string expected;  // the data URL, or the error's text form
  };
  const Case cases[] = {
      {"  " + png + "\n", "data:image/png;base64," + png},
      {"error: the system returned no application icon", "Read application icon failed: the system returned no application icon"},
      {"/9j/4AAQSkZJRgABAQ==", "Icon bridge returned invalid PNG base64 data"},  // a JPEG
      {"iVBORw0KGg", "Icon bridge returned invalid PNG base64 data"},
      {png + "=", "Icon bridge returned invalid PNG base64 data"},
      {"iVBORw0KGgo=AAA", "Icon bridge returned invalid PNG base64 data"},
      {"iVBORw0KGgoA\nAAA", "Icon bridge returned invalid PNG base64 data"},
      {"   ", "Icon bridge returned no data"},
      {"iVBORw0KGgo" + std::string(1048566, 'A'), "Operation limit reached: application icon data exceeds 1 MiB"},
  };
  for (const auto& c : cases) {
    auto read = app_icon_bridge::parse_app_icon_base64(c.text);
    EXPECT_EQ(read ? *read : read.error().text(), c.expected) << c.text.substr(0, 40);
  }
}

}  // namespace
}  // namespace velmar

namespace velmar {
namespace {

// The granted folder is root, and Tool.desktop is allowed because it lies inside it, with no grant
// of its own.
class IconCommand : public ::testing::Test, public ServiceCalls {
 protected:
  // This is not done in a constructor because the ASSERT macros return from the function they are
  // in, which a constructor does not permit.
  void SetUp() override {
    std::filesystem::create_directories(tmp / "docs");
    std::filesystem::create_directories(tmp / "root");
    std::ofstream(tmp / "root" / "Tool.desktop") << "[Desktop Entry]\n";
    auto loaded = GrantRegistry::load(tmp / "config", tmp / "docs");
    ASSERT_TRUE(loaded) << loaded.error().text();
    ASSERT_TRUE(ctx.states().manage(*loaded)->grant_trusted_selection(GrantRole::Workspace, tmp / "root").ok());
    ctx.states().manage(std::make_shared<services::AppIconService>(test::scripted_icons()));
  }
  std::string granted() const { return (tmp / "root" / "Tool.desktop").string(); }

  test::TempDir tmp;
};

// Two requests may run together, even for the same path; the third is turned away without waiting
// for a slot.
TEST_F(IconCommand, AThirdRequestWhileTwoRunIsRefusedAtOnce) {
  script.answer = "iVBORw0KGgoAAAANSUhEUg==";
  script.hold();
  auto first = start("get_app_icon", {{"path", granted()}});
  auto second = start("get_app_icon", {{"path", granted()}});
  // Both are inside the bridge (a bounded readiness wait, not a timeout).
  for (int i = 0; i < 30000 && script.calls < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The bridge is held, so two counted calls mean that both slots are taken when the third request
  // comes.
  ASSERT_EQ(script.calls, 2);
  auto third = call("get_app_icon", {{"path", granted()}});
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(), "Application icon extraction is already in progress");
  script.release();
  EXPECT_EQ(*first->wait(), "data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==");
  EXPECT_TRUE(second->wait());
  // Slots came back; a path outside every grant never reaches the bridge.
  EXPECT_TRUE(call("get_app_icon", {{"path", granted()}}));
  // The two steps up lead out of the temporary folder, so the path starts with a known folder but
  // ends beside the whole tree.
  auto outside = call("get_app_icon", {{"path", (tmp / "docs").string() + "/../../elsewhere"}});
  ASSERT_FALSE(outside);
  // Two held calls and one after the release; the refused third request and the outside path added
  // none.
  EXPECT_EQ(script.calls, 3);
}

}  // namespace
}  // namespace velmar
