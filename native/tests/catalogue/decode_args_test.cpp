// Argument decoding with the exact failure texts, table-driven
// over the generated dispatch vectors and a hand-written wrong-type table.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "catalogue/catalogue.hpp"
#include "catalogue/decode_args.hpp"
#include "test_paths.hpp"

namespace velmar::catalogue {
namespace {

using nlohmann::json;

// Parsed at the first call and shared by the tests from then on. The file is produced by the
// build; if it is missing or broken, the parser throws and the calling test fails instead of
// passing over an empty list.
const json& vectors() {
  static const json v = [] {
    std::ifstream in(std::string(test::binary_dir()) + "/generated/catalogue/dispatch_vectors.json");
    return json::parse(in);
  }();
  return v;
}

const CommandEntry& entry_named(std::string_view name) {
  auto id = find_command(name);
  // A misspelt command in a test stops that test here, before an empty id could be used as a row
  // number.
  if (!id) throw std::runtime_error("no command " + std::string(name));
  return command_entry(*id);
}

// The decoding failure text, or "ok".
std::string decode_text(std::string_view command, const json& payload, std::string window = "main") {
  // The flag beside the value says whether the call came as raw bytes; false means the JSON is
  // already parsed. The payload is copied, so callers can go on changing theirs.
  auto r = decode_args(entry_named(command), Payload{payload, false}, std::move(window));
  return r ? "ok" : r.error();
}

TEST(DispatchVectors, CoverEveryCommand) {
  const json& cmds = vectors().at("commands");
  // Must stop the test when the sizes differ, because the loop uses one index for both lists. It
  // also compares the order, not just the set of names.
  ASSERT_EQ(cmds.size(), commands().size());
  for (std::size_t i = 0; i < cmds.size(); ++i) EXPECT_EQ(cmds[i].at("name"), commands()[i].name);
}

TEST(DispatchVectors, RequiredOnlyAndOptionalNullDecode) {
  for (const json& c : vectors().at("commands")) {
    const std::string name = c.at("name");
    // Optional arguments may be left out or sent as null, and both forms have to decode.
    EXPECT_EQ(decode_text(name, c.at("valid")), "ok") << name;
    EXPECT_EQ(decode_text(name, c.at("optional_null")), "ok") << name;
  }
}

TEST(DispatchVectors, MissingRequiredKeyTextsAreExact) {
  std::size_t cases = 0;
  for (const json& c : vectors().at("commands")) {
    for (const json& m : c.at("missing")) {
      // The full text is compared, since the caller receives it as it stands.
      EXPECT_EQ(decode_text(c.at("name").get<std::string>(), m.at("payload")), m.at("error").get<std::string>());
      ++cases;
    }
  }
  std::size_t required = 0;
  for (const auto& c : commands())
    for (const auto& a : c.args) required += !a.optional;
  // Without this count, a vector file lacking some cases would still pass. Each required argument
  // of each command must have contributed exactly one missing-key case.
  EXPECT_EQ(cases, required);
}

TEST(DispatchVectors, WrongTypeTextsAreExact) {
  for (const json& c : vectors().at("commands"))
    for (const json& w : c.at("wrong_type"))
      EXPECT_EQ(decode_text(c.at("name").get<std::string>(), w.at("payload")), w.at("error").get<std::string>());
}

TEST(DispatchVectors, BytesPayloadNamesTheFirstKey) {
  for (const json& c : vectors().at("commands")) {
    const std::string name = c.at("name");
    // A bytes payload has no members to look up, so a command that needs a key must fail, naming
    // its first one. Where the vectors give null as the error, the command must decode even so.
    auto r = decode_args(entry_named(name), Payload{json(), true}, "main");
    if (c.at("bytes_error").is_null()) {
      EXPECT_TRUE(r) << name;
    } else {
      ASSERT_FALSE(r) << name;
      EXPECT_EQ(r.error(), c.at("bytes_error").get<std::string>());
    }
  }
}

// One required key fails in three different ways, each with its own text: absent, present but
// null, and sent in a bytes payload.
TEST(DecodeArgs, PartEdgeCases) {
  EXPECT_EQ(decode_text("read_text_file_with_revision", json::object()),
            "invalid args `path` for command `read_text_file_with_revision`: "
            "command read_text_file_with_revision missing required key path");
  // For a required key, null is a value of the wrong type, not a missing key.
  EXPECT_EQ(decode_text("read_text_file_with_revision", {{"path", nullptr}}),
            "invalid args `path` for command `read_text_file_with_revision`: invalid type: null, expected a string");
  // Null is accepted here for both `result` and `error`, so a response may carry either one empty.
  EXPECT_EQ(decode_text("mcp_respond", {{"id", "r1"}, {"epoch", 3}, {"result", nullptr}, {"error", nullptr}}), "ok");
  // Control bytes are not JSON, so parse_payload marks the body as bytes, and the decoder words
  // its failure for that case.
  auto bytes = decode_args(entry_named("read_text_file_with_revision"), parse_payload("\x01\x02"), "main");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(),
            "invalid args `path` for command `read_text_file_with_revision`: command read_text_file_with_revision "
            "expected a value for key path but the IPC call used a bytes payload");
}

TEST(DecodeArgs, CallingWindowIsInjectedNeverRead) {
  // The payload brings its own `window`, as a page could send. The calling window must come from
  // the last parameter, which the page does not control.
  auto r = decode_args(entry_named("watch_paths_v2"),
                       Payload{{{"watchId", "w1"}, {"paths", {"/a"}}, {"window", "evil"}}, false}, "main");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->calling_window(), "main");
  EXPECT_FALSE(r->has("window"));  // undeclared keys are dropped
  // `recursive` was not sent, and decoding does not add a default for it; a handler has to expect
  // its absence.
  EXPECT_FALSE(r->has("recursive"));
  EXPECT_EQ(r->texts("paths"), std::vector<std::string>{"/a"});
  // Other commands get no calling window.
  auto other = decode_args(entry_named("path_exists_v2"), Payload{{{"path", "/a"}}, false}, "main");
  ASSERT_TRUE(other);
  // `main` was passed in here too, but this command's row does not ask for the window, so it is
  // dropped.
  EXPECT_EQ(other->calling_window(), "");
}

// One row replaces a single argument of an otherwise valid call. The value is kept as JSON text so
// that the parser decides its number type: `1.0` must arrive as a floating point number, and
// 18446744073709551615 as an unsigned one.
struct WrongType {
  const char* command;
  const char* key;
  const char* value;  // JSON text
  const char* inner;  // "ok" when the value decodes
};

// Keys that precede `key` get valid sample values from the vectors.
std::string decode_with(const WrongType& row) {
  for (const json& c : vectors().at("commands")) {
    if (c.at("name") != row.command) continue;
    json payload = c.at("valid");
    // Adds the key when the valid sample leaves it out, as it does for optional arguments, and
    // replaces it otherwise. All other arguments stay valid, so a failure comes from this one.
    payload[row.key] = json::parse(row.value);
    return decode_text(row.command, payload);
  }
  // Matches no expected text, so a row with an unknown command fails.
  return "no such command";
}

// An integer outside its range is an invalid value (70000 for u16, whose largest is 65535), while
// a number with a fraction part is an invalid type, even `1.0`. 1e20 is above the u64 range and
// already parsed as floating point, so it fails by type. 9223372036854775808 is one past the
// largest i64. UUIDs need their hyphens, in either letter case, and no braces. An unknown name is
// answered with the permitted ones: two are joined by "or", three or more follow "one of".
TEST(DecodeArgs, WrongTypeTable) {
  const WrongType rows[] = {
      {"coding_workspace_preview", "port", "70000", "invalid value: integer `70000`, expected u16"},
      {"coding_workspace_preview", "port", "65535", "ok"},
      {"coding_workspace_preview", "port", "-1", "invalid value: integer `-1`, expected u16"},
      {"coding_workspace_preview", "port", "1.0", "invalid type: floating point `1.0`, expected u16"},
      {"publication_revoke", "version", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"publication_revoke", "version", "4294967295", "ok"},
      {"mcp_claim_request", "epoch", "18446744073709551615", "ok"},
      {"mcp_claim_request", "epoch", "\"5\"", "invalid type: string \"5\", expected u64"},
      {"mcp_claim_request", "epoch", "1e20", "invalid type: floating point `100000000000000000000.0`, expected u64"},
      {"check_files_modified_since", "sinceTimestamp", "-5", "ok"},
      {"check_files_modified_since", "sinceTimestamp", "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"check_files_modified_since", "sinceTimestamp", "2.5", "invalid type: floating point `2.5`, expected i64"},
      {"community_chat_cancel", "requestId", "\"x\"", "invalid value: string \"x\", expected a UUID string"},
      {"community_chat_cancel", "requestId", "\"0F8FAD5B-D9CB-469F-A165-70867728950E\"", "ok"},
      {"community_chat_cancel", "requestId", "\"{0f8fad5b-d9cb-469f-a165-70867728950e}\"",
       "invalid value: string \"{0f8fad5b-d9cb-469f-a165-70867728950e}\", expected a UUID string"},
      {"community_chat_cancel", "requestId", "\"0f8fad5bd9cb469fa16570867728950e\"",
       "invalid value: string \"0f8fad5bd9cb469fa16570867728950e\", expected a UUID string"},
      {"community_chat_cancel", "requestId", "7", "invalid type: integer `7`, expected a UUID string"},
      {"file_sizes_v1", "paths", "\"a\"", "invalid type: string \"a\", expected a sequence of strings"},
      {"file_sizes_v1", "paths", "[\"a\", 1]", "invalid type: integer `1`, expected a string"},
      {"file_sizes_v1", "paths", "[]", "ok"},
      {"organize_project_layout_v1", "projects", "{}", "invalid type: map, expected a sequence"},
      {"write_text_file_with_revision", "precondition", "[]", "invalid type: sequence, expected a map"},
      {"open_local_resource", "background", "\"true\"", "invalid type: string \"true\", expected a boolean"},
      {"read_directory_v2", "includeHidden", "null", "invalid type: null, expected a boolean"},
      {"create_directory_v2", "path", "{\"a\": 1}", "invalid type: map, expected a string"},
      {"create_directory_v2", "path", "false", "invalid type: boolean `false`, expected a string"},
      {"coding_workspace_preview", "port", "\"a\\\"b\\\\c\\n\"", "invalid type: string \"a\\\"b\\\\c\\n\", expected u16"},
      {"authorization_status", "role", "3", "invalid type: integer `3`, expected a string"},
      {"skool_request", "body", "[1, {\"x\": null}]", "ok"},
      {"browser_show", "url", "null", "ok"},
      {"browser_show", "url", "1", "invalid type: integer `1`, expected a string"},
      // Enumerations: one of the listed names, as its text or as an object
      // whose one member is the name mapped to null.
      {"ai_cli_run", "provider", "\"anthropic\"", "ok"},
      {"ai_cli_run", "provider", "{\"anthropic\": null}", "ok"},
      {"ai_cli_run", "provider", "\"mistral\"",
       "unknown variant `mistral`, expected one of `openai`, `anthropic`, `gemini`, `xai`"},
      {"ai_cli_run", "provider", "{\"mistral\": null}",
       "unknown variant `mistral`, expected one of `openai`, `anthropic`, `gemini`, `xai`"},
      {"ai_cli_run", "provider", "{\"anthropic\": null, \"openai\": null}", "invalid type: map, expected a string"},
      {"ai_cli_run", "provider", "{\"anthropic\": 1}", "invalid type: map, expected a string"},
      {"ai_cli_run", "provider", "{}", "invalid type: map, expected a string"},
      {"ai_cli_run", "provider", "null", "invalid type: null, expected a string"},
      {"ai_cli_run", "effort", "\"extreme\"",
       "unknown variant `extreme`, expected one of `auto`, `none`, `minimal`, `low`, `medium`, `high`, `xhigh`, "
       "`max`, `ultra`"},
      {"ai_cli_run", "profile", "\"Coding\"", "unknown variant `Coding`, expected `document-assistant` or `coding`"},
      {"ai_cli_login", "provider", "\"codex\"",
       "unknown variant `codex`, expected one of `openai`, `anthropic`, `gemini`, `xai`"},
      {"authorization_status", "role", "\"admin\"",
       "unknown variant `admin`, expected one of `workspace`, `home`, `backup_destination`, `single_file`, "
       "`local_resource`, `transfer_destination`"},
      {"relocate_file_with_app_state_v1", "archiveDirection", "\"Archive\"",
       "unknown variant `Archive`, expected `archive` or `unarchive`"},
      {"narration_set_provider", "provider", "\"xai\"",
       "unknown variant `xai`, expected one of `gemini`, `grok`, `openai`"},
      {"narration_status", "provider", "null", "ok"},
  };
  for (const auto& row : rows) {
    // Compares as a std::string because `inner` is a C pointer, and comparing it with the literal
    // directly would compare addresses. Rows that fail get the prefix shared by all argument
    // errors, so the table holds just the part that differs.
    std::string want = row.inner == std::string("ok")
                           ? "ok"
                           : "invalid args `" + std::string(row.key) + "` for command `" + row.command + "`: " + row.inner;
    EXPECT_EQ(decode_with(row), want) << row.command << " " << row.key << " " << row.value;
  }
}

// The object form of a name reaches the body as the name; the first
// argument that fails ends decoding, whichever kind of check it fails.
TEST(DecodeArgs, EnumerationsReachTheBodyAsTheirName) {
  // Mixes both spellings: `provider` and `effort` as objects, `profile` as plain text. A handler
  // can then read all three through text() without knowing which form was sent.
  json run = {{"provider", {{"gemini", nullptr}}}, {"effort", {{"high", nullptr}}}, {"prompt", "p"},
              {"requestId", "r"}, {"owner", json::object()}, {"profile", "coding"}};
  auto r = decode_args(entry_named("ai_cli_run"), Payload{run, false}, "main");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->text("provider"), "gemini");
  EXPECT_EQ(r->text("effort"), "high");
  EXPECT_EQ(r->text("profile"), "coding");

  // Two faults at once: an unknown provider and a missing prompt. The provider is reported, so its
  // names are checked as it is decoded, not in a later pass after all keys have been found.
  run["provider"] = "mistral";
  run.erase("prompt");
  EXPECT_EQ(decode_text("ai_cli_run", run),
            "invalid args `provider` for command `ai_cli_run`: unknown variant `mistral`, expected one of `openai`, "
            "`anthropic`, `gemini`, `xai`");
  // The reverse case: the missing `sourcePath` is reported and the bad `archiveDirection` is not.
  // The failing argument that is declared first wins.
  json move = {{"rootPath", "/r"}, {"archiveDirection", "sideways"}};
  EXPECT_EQ(decode_text("relocate_file_with_app_state_v1", move),
            "invalid args `sourcePath` for command `relocate_file_with_app_state_v1`: command "
            "relocate_file_with_app_state_v1 missing required key sourcePath");
}

// A secret taken out of the arguments leaves zeros where it lay, short
// texts kept inside the string and long ones on the heap alike.
TEST(CommandArgs, WipeTextOverwritesTheTextWhereItLies) {
  // Too long for the buffer inside a string object, so it lies on the heap, while "1234" normally
  // fits inside the object. Wiping has to reach both places.
  const std::string long_key = "AGE-SECRET-KEY-1QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ";
  CommandArgs args(json{{"pin", "1234"}, {"key", long_key}, {"count", 3}}, "main");
  for (const char* key : {"pin", "key"}) {
    // A reference to the string held in the arguments. A copy would have storage of its own and
    // would show nothing about the wipe.
    const std::string& held = args.json(key).get_ref<const std::string&>();
    const char* at = held.data();
    // Address and capacity are noted before the wipe, because afterwards the string is empty and
    // its length no longer tells how far the text reached.
    const std::size_t capacity = held.capacity();
    args.wipe_text(key);
    EXPECT_EQ(args.text(key), "") << key;
    EXPECT_EQ(args.json(key).get_ref<const std::string&>().data(), at) << key;  // the same storage
    // Looks at the whole capacity, beyond the string's new end, where remains of the old text
    // would otherwise go unnoticed.
    EXPECT_TRUE(std::all_of(at, at + capacity, [](char c) { return c == 0; })) << key;
  }
  // A value that is not text and a key that is absent are both left alone without an error.
  args.wipe_text("count");
  args.wipe_text("absent");
  EXPECT_EQ(args.json("count"), 3);
}

// A secret command's string members are decoded before the parser reads
// its body; what comes out must be what the parser alone would give, and a
// body the parser refuses stays refused.
TEST(SecretBody, DecodesAsTheParserWould) {
  const CommandEntry& write = entry_named("locked_file_write");
  // The rest of the test is about the separate handling of secret commands; if the flag were lost,
  // the bodies would take the ordinary way and the comparison would prove nothing about it.
  ASSERT_TRUE(write.secret);
  // The revision holds an escaped quote inside a nested object, so finding the end of a member
  // requires following escapes at depth as well.
  const std::string rest = R"("precondition": {"kind": "match", "revision": "r\"1"}, "path": "/w/a.mdlock")";
  const std::vector<std::string> contents = {
      R"("")",
      R"("plain")",
      R"("quotes \" and \\ and \/ slash")",
      R"("controls \b\f\n\r\t end")",
      R"("\u0041\u00e9\u20AC\ud83d\ude00 \u0000 nul")",
      "\"raw caf\xC3\xA9 \xF0\x9F\x98\x80\"",
      R"("} , { ] [ : inside")",
      std::string("\"") + std::string(70000, 'x') + "\"",
  };
  for (const std::string& value : contents) {
    // Places the secret first, then last with loose white space, then twice under the same key. In
    // the third form the parser keeps the later value, so `first` must not survive.
    for (const std::string& body : {"{\"contents\": " + value + ", " + rest + "}",
                                    "{ " + rest + " ,\n\t\"contents\":" + value + " }",
                                    "{\"contents\": \"first\", \"contents\": " + value + ", " + rest + "}"}) {
      // Cut to 120 bytes so that a failure with the 70000-character text stays readable.
      SCOPED_TRACE(body.substr(0, 120));
      const json expected = json::parse(body);
      // False says the body is plain JSON and not the framed form with a header line and raw text.
      auto args = decode_args(write, unparsed_payload(body, false), "main");
      ASSERT_TRUE(args.ok()) << args.error();
      // Compares the nested `precondition` along with the two texts, since taking strings out of
      // the body must not disturb the members around them.
      for (const char* key : {"contents", "path", "precondition"}) EXPECT_EQ(args->json(key), expected[key]) << key;
    }
  }
  // Refused by the parser, so refused here, whichever string is at fault.
  const std::vector<std::string> refused = {
      R"({"contents": "lone \ud83d high", "path": "/w/a.mdlock", "precondition": {"kind": "absent"}})",
      R"({"contents": "lone \ude00 low", "path": "/w/a.mdlock", "precondition": {"kind": "absent"}})",
      R"({"contents": "bad \x escape", "path": "/w/a.mdlock", "precondition": {"kind": "absent"}})",
      R"({"contents": "short \u12", "path": "/w/a.mdlock", "precondition": {"kind": "absent"}})",
      "{\"contents\": \"tab\tinside\", \"path\": \"/w/a.mdlock\", \"precondition\": {\"kind\": \"absent\"}}",
      "{\"contents\": \"bad \xFF byte\", \"path\": \"/w/a.mdlock\", \"precondition\": {\"kind\": \"absent\"}}",
      R"({"contents": "unterminated, "path": "/w/a.mdlock", "precondition": {"kind": "absent"}})",
      R"({"contents": "fine", "path": "/w/a.mdlock", "precondition": {"kind": "absent"}} trailing)",
      R"({"contents": "fine", "path": "/w/a.mdlock" "precondition": {"kind": "absent"}})",
  };
  for (const std::string& body : refused) {
    SCOPED_TRACE(body);
    // Confirms first that the ordinary parser turns the body down; the next line then shows that
    // the separate handling of secrets does not let it through.
    EXPECT_TRUE(parse_payload(body).raw_bytes);
    EXPECT_FALSE(decode_args(write, unparsed_payload(body, false), "main").ok());
  }
  // Undeclared members are still left out, strings or not.
  auto args = decode_args(
      write,
      unparsed_payload(R"({"extra": "x", "contents": "c", "path": "/w/a.mdlock", "precondition": {"kind": "absent"}})",
                       false),
      "main");
  ASSERT_TRUE(args.ok()) << args.error();
  EXPECT_FALSE(args->has("extra"));
  EXPECT_EQ(args->text("contents"), "c");
}

TEST(ParsePayload, ObjectsOnly) {
  // An empty body means a call without arguments, so it becomes an empty object and not a bytes
  // payload.
  EXPECT_EQ(parse_payload("").value, json::object());
  EXPECT_FALSE(parse_payload("").raw_bytes);
  EXPECT_EQ(parse_payload(R"({"path":"/a"})").value, (json{{"path", "/a"}}));
  // A body has to be one complete object and nothing more. Valid JSON of another kind is treated
  // as bytes too, and so is a good object with text after it.
  for (std::string_view body : {"[1]", "null", "\"x\"", "{", "\xff\xfe", "{\"a\":1} x"})
    EXPECT_TRUE(parse_payload(body).raw_bytes) << body;
}

// A body a worker parses itself decodes exactly as one parsed on arrival:
// the same values, the same failure texts, undeclared keys never kept.
TEST(ParsePayload, UnparsedBodiesDecodeAsParsedOnes) {
  // Turns either outcome into text, the kept arguments or the failure, so one comparison covers
  // bodies that decode and bodies that do not.
  auto decoded = [](std::string_view command, Payload payload) {
    auto r = decode_args(entry_named(command), std::move(payload), "main");
    return r ? r->payload().dump() : r.error();
  };
  std::vector<std::pair<std::string, std::string>> cases;
  // Each command contributes its valid, optional-null and missing-key payloads, so the comparison
  // runs over every argument list in the catalogue.
  for (const json& c : vectors().at("commands")) {
    const std::string name = c.at("name");
    cases.emplace_back(name, c.at("valid").dump());
    cases.emplace_back(name, c.at("optional_null").dump());
    for (const json& m : c.at("missing")) cases.emplace_back(name, m.at("payload").dump());
  }
  for (const std::string& body : std::vector<std::string>{"", "[1]", "{", "\xff", R"({"path":"/a","extra":{"deep":[1,2]}})",
                           R"({"path":"/a","extra":[1,}})", R"({"path":1})", R"({"path":"/a","path":"/b"})",
                           // Undeclared members of every shape, before and after the declared one,
                           // holding members named like it, malformed or not.
                           R"({"extra":{"path":"/b","x":[{"path":"/c"}]},"path":"/a"})",
                           R"({"extra":[[],{},null,true,false,1,-1,1.5e3,"s",{"path":[]}],"path":"/a","more":null})",
                           R"({"path":"/a","extra":{"a":{"b":{"c":[1,{"d":2}]}}},"more":"m"})",
                           R"({"extra":{"path":"/b"}})", R"({"path":{"path":"/b"}})", R"({"extra":[{}],"path":"/a"} x)",
                           R"({"extra":"\ud800","path":"/a"})", R"({"extra":{"a":1,"a":}, "path":"/a"})",
                           "{\"extra\":" + std::string(200, '[') + std::string(200, ']') + ",\"path\":\"/a\"}"})
    cases.emplace_back("path_exists_v2", body);
  for (const auto& [name, body] : cases)
    EXPECT_EQ(decoded(name, unparsed_payload(body)), decoded(name, parse_payload(body))) << name << " " << body;

  // The undeclared `pad` is 1 MiB long, and nothing of it may remain in the decoded arguments.
  auto kept = decode_args(entry_named("path_exists_v2"),
                          unparsed_payload(R"({"pad":")" + std::string(1 << 20, 'x') + R"(","path":"/a"})"), "main");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->payload(), (json{{"path", "/a"}}));
}

// A large text sent as its own bytes decodes as the same arguments in JSON
// would; a malformed frame or text is a bytes payload, as malformed JSON is.
TEST(ParsePayload, TextAndHeaderBodiesDecodeAsTheirJson) {
  auto decoded = [](std::string_view command, Payload payload) {
    auto r = decode_args(entry_named(command), std::move(payload), "main");
    return r ? r->payload().dump() : r.error();
  };
  // Has quotes, a backslash, a tab, a control character, a non-ASCII letter and line ends of its
  // own. The frame ends its header at the second line end, so later ones belong to the text and
  // must arrive unchanged.
  const std::string text = "# big\n\"quoted\" \\ \t\x01 \xc3\xa9\n";
  const json absent{{"kind", "absent"}};
  const json args{{"path", "/a.md"}, {"contents", text}, {"precondition", absent}};
  const std::string write = "write_text_file_with_revision";
  // Pairs a framed body with the JSON that should decode alike. The frame is a line naming the
  // slot, a line with the arguments as an object in which that slot is an empty string, and then
  // the text itself.
  struct Case {
    std::string command, framed, json;
  };
  // A "[" in the last column is malformed JSON and so stands for a bytes payload, the result
  // demanded of every broken frame. In the second row `path` is missing and is reported before
  // `contents` is looked at, so the 1 there does not matter. In the third the text goes to an
  // undeclared slot and is dropped with it.
  const Case cases[] = {
      {write, "contents\n" + json{{"path", "/a.md"}, {"contents", ""}, {"precondition", absent}}.dump() + "\n" + text,
       args.dump()},
      {write, "contents\n{\"contents\":\"\",\"extra\":1}\n" + text, R"({"contents":1})"},  // path missing
      {write, "pad\n{\"path\":\"/a.md\",\"contents\":\"x\",\"pad\":\"\"}\n" + text, R"({"path":"/a.md","contents":"x"})"},
      {write, "contents\n{\"path\":\"/a.md\",\"contents\":\"x\"}\n" + text, "["},   // the slot is not empty
      {write, "contents\n{\"path\":\"/a.md\"}\n" + text, "["},                        // no slot
      {write, "contents\n{\"path\":\"/a.md\",\"contents\":\"\"}\n\xff", "["},       // not UTF-8
      {write, "contents\n{\"path\":\"/a.md\",\"contents\":\"\"}", "["},               // no text line
      {write, "contents", "["},
      {write, "contents\n[1]\n" + text, "["},
  };
  // True selects the framed form. Both sides go through the same decoder, so the failure texts
  // have to agree as well as the values.
  for (const auto& c : cases)
    EXPECT_EQ(decoded(c.command, unparsed_payload(c.framed, true)), decoded(c.command, parse_payload(c.json))) << c.framed;
}

}  // namespace
}  // namespace velmar::catalogue
