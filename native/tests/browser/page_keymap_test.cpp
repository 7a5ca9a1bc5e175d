// The keymap the interface sets and the messages the page's scripts send.
// Cases that store a keymap run in a process of their own (ALONE).
#include <gtest/gtest.h>

#include "browser/page_find.hpp"
#include "browser/page_keymap.hpp"
#include "browser/page_messages.hpp"
#include "browser/page_scripts.hpp"

namespace velmar::browser {
namespace {

nlohmann::json entry(const std::string& combo, const std::string& action, bool local = false) {
  return {{"combo", combo}, {"action", action}, {"local", local}};
}

TEST(PageKeymapRules, KeepsOnlyValidEntriesOfTheFirst64) {
  // Each row pins one side of a rule. Actions may have 64 characters but not 65, combos 40 but not
  // 41. A space, a non-ASCII letter or the DEL byte in a combo rejects the entry.
  struct Case {
    std::string combo, action;
    bool kept;
  } cases[] = {
      {"Cmd+Shift+K", "browser.find", true},
      {"Cmd+Shift+K", "browser-find", false},
      {"Ctrl+L", std::string(64, 'a'), true},
      {"Ctrl+L", std::string(65, 'a'), false},
      {"Ctrl+L", "", false},
      {"Ctrl L", "a", false},
      {"Ctrl+\xc3\xa9", "a", false},
      {std::string(40, 'K'), "a", true},
      {std::string(41, 'K'), "a", false},
      {"", "a", false},
      {"Ctrl+\x7f", "a", false},
  };
  for (const auto& c : cases) {
    // Each entry goes in alone, so the size of the result says directly whether it was kept.
    auto keys = kept_keys({{c.combo, c.action, false}});
    EXPECT_EQ(keys.size(), c.kept ? 1u : 0u) << c.combo << " / " << c.action;
  }
  // Of 70 entries only the first 64 count, though one of them is dropped.
  std::vector<PageKey> many;
  // Entry 3 has a hyphen in its action and is dropped, yet it uses up one of the 64 places: 64 - 1
  // = 63 are kept. The last is a63, not a64, and index 3 now holds a4.
  for (int i = 0; i < 70; ++i) many.push_back({"F" + std::to_string(i), i == 3 ? "bad-action" : "a" + std::to_string(i), false});
  auto kept = kept_keys(many);
  ASSERT_EQ(kept.size(), 63u);
  EXPECT_EQ(kept.back().action, "a63");
  EXPECT_EQ(kept[3].action, "a4");
}

TEST(PageKeymapRules, DecodesEveryFieldOrFailsTheWhole) {
  auto ok = decode_keymap(nlohmann::json::array({entry("Ctrl+K", "x.y", true)}));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(keymap_text(*ok), R"([{"combo":"Ctrl+K","action":"x.y","local":true}])");
  EXPECT_EQ(keymap_text({}), "[]");
  // In turn: no array, `local` missing, a number as combo, a string as `local`, and a good entry
  // followed by a number. The last row shows that one bad element fails the whole list, unlike an
  // invalid combo or action, which `kept_keys` merely drops.
  const nlohmann::json bad[] = {
      nlohmann::json::object(),
      nlohmann::json::array({nlohmann::json{{"combo", "K"}, {"action", "a"}}}),
      nlohmann::json::array({nlohmann::json{{"combo", 1}, {"action", "a"}, {"local", false}}}),
      nlohmann::json::array({nlohmann::json{{"combo", "K"}, {"action", "a"}, {"local", "no"}}}),
      nlohmann::json::array({entry("K", "a"), 5}),
  };
  for (const auto& b : bad) {
    auto r = decode_keymap(b);
    ASSERT_FALSE(r.ok()) << b.dump();
    EXPECT_EQ(r.error().rfind("invalid args `keymap` for command `browser_set_keymap`: ", 0), 0u) << r.error();
  }
}

TEST(PageMessages, ForwardOnlyWhatTheCurrentKeymapHandsOver) {
  // This holds only while nothing in the process has stored a keymap, so the case cannot share a
  // process with others that do.
  EXPECT_EQ(page_keymap_json(), "[]");
  store_keymap_text(keymap_text({{"Ctrl+K", "browser.find", false}, {"Alt+Left", "browser.back", true}}));
  // A key message must name a non-local action of the stored keymap. An escape message that also
  // carries an action is refused, and so is one padded beyond 1100 characters. Text that is not
  // JSON, or is nested 200 deep, gives None instead of an error.
  struct Case {
    std::string message;
    PageSignal signal;
    std::string action;
  } cases[] = {
      {R"({"kind":"escape"})", PageSignal::Escape, ""},
      {R"({"kind":"key","action":"browser.find"})", PageSignal::Shortcut, "browser.find"},
      // The page performs local entries itself; the application is not told.
      {R"({"kind":"key","action":"browser.back"})", PageSignal::None, ""},
      {R"({"kind":"key","action":"app.quit"})", PageSignal::None, ""},
      {R"({"kind":"key","action":"browser-find"})", PageSignal::None, ""},
      {R"({"kind":"key"})", PageSignal::None, ""},
      {R"({"kind":"key","action":7})", PageSignal::None, ""},
      {R"({"kind":"escape","action":"browser.find"})", PageSignal::None, ""},
      {R"({"kind":"other"})", PageSignal::None, ""},
      {R"("escape")", PageSignal::None, ""},
      {"not json", PageSignal::None, ""},
      {R"({"kind":"escape","pad":")" + std::string(1100, 'x') + "\"}", PageSignal::None, ""},
      {std::string(200, '[') + std::string(200, ']'), PageSignal::None, ""},
  };
  for (const auto& c : cases) {
    const PageMessage m = classify_page_message(c.message);
    // Cutting the message to 60 characters keeps the padded and nested rows from flooding a
    // failure report.
    EXPECT_EQ(m.signal, c.signal) << c.message.substr(0, 60);
    EXPECT_EQ(m.action, c.action) << c.message.substr(0, 60);
  }
  // An empty keymap forwards nothing.
  store_keymap_text(keymap_text({}));
  // The same message was forwarded above, so the keymap is looked up for each message and not
  // remembered from an earlier one.
  EXPECT_EQ(classify_page_message(R"({"kind":"key","action":"browser.find"})").signal, PageSignal::None);
}

TEST(PageScripts, TheKeymapIsEmbeddedAsGivenAndPushedGuarded) {
  const auto scripts = page_document_scripts(R"([{"combo":"Ctrl+K","action":"a","local":false}])");
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_NE(scripts[0].find("__velmarContextLink"), std::string::npos);
  EXPECT_NE(scripts[1].find("'Escape'"), std::string::npos);
  // The JSON text is pasted in as a JavaScript literal, so what is passed here must already be
  // valid JSON.
  EXPECT_NE(scripts[2].find(R"(let keys = [{"combo":"Ctrl+K","action":"a","local":false}];)"), std::string::npos);
  EXPECT_EQ(set_keys_script("[]"), "if (typeof window.__velmarSetKeys === 'function') window.__velmarSetKeys([]);");
}

TEST(FindText, CallsTheFunctionWithLiteralsAndReadsItsAnswer) {
  const std::string s = find_script("a\"b", "next", true);
  EXPECT_EQ(s.rfind("(\nfunction velmarFind(", 0), 0u);
  // The tail is 24 characters long, counting the newline and the backslash that escapes the quote
  // in the query.
  EXPECT_EQ(s.substr(s.size() - 24), "\n)(\"a\\\"b\", \"next\", true)");
  // 501 characters of two bytes each: the call carries the first 500.
  std::string longer;
  // The limit counts characters, not bytes: 500 of these take 1000 bytes. A cut at 500 bytes would
  // leave 250.
  for (int i = 0; i < 501; ++i) longer += "\xc3\xa9";
  const std::string cut = find_script(longer, "search", false);
  std::string expected;
  for (int i = 0; i < 500; ++i) expected += "\xc3\xa9";
  // The closing quote directly after the 500th character proves that the 501st is gone.
  EXPECT_NE(cut.find("\n)(\"" + expected + "\", \"search\", false)"), std::string::npos);

  // The answer may be an object or a string that holds one. A negative count, a missing field or a
  // total too large for 32 bits gives the default result as a whole, with no field taken over.
  struct Case {
    std::string text;
    FindResult r;
  } cases[] = {
      {R"({"current":2,"total":5,"capped":false})", {2, 5, false}},
      {R"("{\"current\":1,\"total\":1000,\"capped\":true}")", {1, 1000, true}},
      {R"({"current":-1,"total":5,"capped":false})", {}},
      {R"({"current":1,"total":5})", {}},
      {R"({"current":1,"total":99999999999,"capped":false})", {}},
      {"", {}},
      {"[1,2]", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_result(c.text), c.r) << c.text;
  // The text is compared whole, so the order of the fields, which is not alphabetical, is part of
  // the check.
  EXPECT_EQ(find_result_json({3, 4, true}).dump(), R"({"current":3,"total":4,"capped":true})");
}

}  // namespace
}  // namespace velmar::browser
