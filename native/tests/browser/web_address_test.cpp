// The address gate against an independent reader of the URL standard: Node's
// `URL`. Every address either side accepts must serialise the same; the
// subset's own refusals are listed apart, each one something Node reads.
#include <gtest/gtest.h>

#include <fstream>

#include "browser/web_address.hpp"
#include "support/bounded_child.hpp"
#include "support/temp_dir.hpp"
#include "support/json.hpp"

namespace velmar::browser {
namespace {

// Node's reading of each input: the href of an http or https URL with a
// host, or null (a parse error, another scheme, no host).
std::vector<std::optional<std::string>> node_readings(const std::vector<std::string>& inputs) {
  test::TempDir dir;
  const auto in = dir.path() / "inputs.json";
  std::ofstream(in) << nlohmann::json(inputs).dump();
  const std::string script =
      "const inputs = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'));"
      "console.log(JSON.stringify(inputs.map(s => { try { const u = new URL(s.trim());"
      " return (u.protocol === 'http:' || u.protocol === 'https:') && u.host ? u.href : null; }"
      " catch (e) { return null; } })));";
  auto run = test::run_bounded({"node", "-e", script, in.string()});
  EXPECT_TRUE(run.started && run.exit_code == 0) << "node did not run";
  std::vector<std::optional<std::string>> out;
  for (const auto& v : nlohmann::json::parse(run.out, nullptr, false))
    out.push_back(v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt);
  return out;
}

TEST(WebAddressGate, ReadsAddressesAsTheStandardDoes) {
  const std::vector<std::string> inputs = {
      "https://example.com", "  HTTPS://Example.COM  ", "http://example.com:80/", "https://example.com:443/a",
      "http://example.com:8080/", "http://example.com:0080/x", "http://example.com:/", "https://a.b.c/d/e?f=g#h",
      "http:example.com/x", "http:/example.com", "http:///example.com", "https://example.com/a/./b/../c",
      "https://example.com/a/%2e%2E/b", "https://example.com/a/..", "https://example.com/a/.",
      "https://example.com/a b?c d#e f", "https://example.com/\"<>`{}^|", "https://example.com/?'\"<>`{}",
      "https://example.com/#'\"<>`{}", "https://example.com/caf\xc3\xa9?\xc3\xa9#\xc3\xa9",
      "https://example.com/%zz%41", "http://0x7f.1/", "http://127.0.0.1/", "http://2130706433/",
      "http://0177.0.0.1/", "http://1.2.3.4.5/", "http://256.1/", "http://1.256/", "http://a.b.1/",
      "http://09.1/", "http://0x/", "http://a.0x1/", "http://1.2.3.4./", "http://example.com./",
      "http://a_b!*.example/", "http://EXAMPLE.com?x", "https://example.com#", "https://example.com?",
      "http://example.com:65535/", "http://example.com:65536/", "http://example.com:8a/", "http://:80/",
      "https://", "https:///", "ftp://example.com/", "about:blank", "example.com", "localhost:8080",
      "javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "mailto:a@b.c", "", "   ",
      "h ttp://example.com", "1http://example.com", "https://exa mple.com/", "https://exa<mple.com/",
      "https://example.com:443:1/", "HtTp://ExAmPlE.cOm/PaTh", "\t\nhttps://example.com/x \r\n",
  };
  const auto node = node_readings(inputs);
  ASSERT_EQ(node.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    auto ours = approved_browser_url(inputs[i]);
    if (node[i]) {
      ASSERT_TRUE(ours.ok()) << inputs[i] << " -> node " << *node[i];
      EXPECT_EQ(*ours, *node[i]) << inputs[i];
    } else {
      ASSERT_FALSE(ours.ok()) << inputs[i] << " -> ours " << *ours;
      EXPECT_EQ(ours.error(), kUnsupportedWebAddress);
    }
  }
}

// Forms the standard accepts but that would let an address mean something
// else than it shows: the gate refuses them all.
TEST(WebAddressGate, RefusesWhatItDoesNotReadStrictly) {
  const std::string too_long = "https://example.com/" + std::string(kMaxWebAddressBytes, 'a');
  const std::vector<std::string> inputs = {
      "https://user:pass@example.com/", "https://user@example.com/", "https://@example.com/",
      "https://exa\tmple.com/", "https://example.com/a\nb", "https://example.com/a\rb",
      "https:\\\\example.com\\a", "https://example.com\\a", "https://ex%61mple.com/",
      "https://b\xc3\xbc" "cher.example/", "https://xn--bcher-kva.example/", "http://[::1]/", too_long,
  };
  const auto node = node_readings(inputs);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_TRUE(node[i].has_value()) << "node refuses " << inputs[i].substr(0, 60) << ": not a subset refusal";
    auto ours = approved_browser_url(inputs[i]);
    ASSERT_FALSE(ours.ok()) << inputs[i].substr(0, 60);
    EXPECT_EQ(ours.error(), kUnsupportedWebAddress);
  }
  // The length limit counts bytes after trimming, NUL is never accepted.
  EXPECT_TRUE(approved_browser_url("https://example.com/" + std::string(kMaxWebAddressBytes - 20, 'a')).ok());
  EXPECT_FALSE(approved_browser_url(std::string("https://example.com/\0", 21)).ok());
  EXPECT_FALSE(approved_browser_url(std::string("https://exa\0mple.com/", 21)).ok());
}

TEST(SearchRedirect, LoadsItsTargetOnlyWhenTheTargetIsAWebAddress) {
  struct Case {
    std::string in, out;
  };
  const std::string search_page = "https://www.google.com/search?q=https%3A%2F%2Fexample.com";
  const Case cases[] = {
      {"https://www.google.com/url?url=https%3A%2F%2Fexample.com%2Fa%3Fb%3Dc", "https://example.com/a?b=c"},
      {"https://google.de/url?sa=t&q=https://example.org/x+y", "https://example.org/x%20y"},
      {"https://www.google.co.uk/url?q=https://q.example/&url=https://u.example/", "https://u.example/"},
      {"https://www.google.com/url?url=https://first.example/&url=https://second.example/", "https://first.example/"},
      {"https://www.google.com/url?q=cats+and+dogs", "https://www.google.com/url?q=cats+and+dogs"},
      {"https://www.google.com/url?url=javascript:alert(1)", "https://www.google.com/url?url=javascript:alert(1)"},
      {"https://www.google.com/url", "https://www.google.com/url"},
      {"https://www.google.com/url/?url=https://example.com/", "https://www.google.com/url/?url=https://example.com/"},
      {search_page, search_page},
      {"https://notgoogle.com/url?url=https://example.com/", "https://notgoogle.com/url?url=https://example.com/"},
      {"https://www.www.google.com/url?url=https://example.com/",
       "https://www.www.google.com/url?url=https://example.com/"},
      {"about:blank", "about:blank"},
  };
  for (const auto& c : cases) EXPECT_EQ(unwrap_google_redirect(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace velmar::browser
