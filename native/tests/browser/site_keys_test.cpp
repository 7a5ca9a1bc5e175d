// The keys by which pages and sites are remembered.
#include <gtest/gtest.h>

#include "browser/site_keys.hpp"

namespace velmar::browser {
namespace {

struct KeyCase {
  const char* url;
  std::optional<std::string> site;
  std::optional<std::string> quick_link;
};

TEST(SiteKeys, SiteAndQuickLinkKeysIgnoreWhatDoesNotSplitAPage) {
  const KeyCase cases[] = {
      {"http://A.B/", "a.b", "a.b"},
      {"https://www.a.b:8443/path", "a.b", "a.b:8443/path"},
      {"https://WWW.A.B", "a.b", "a.b"},
      {"https://WWW.A.B:8443/x?y", "a.b", "a.b:8443/x?y"},
      {"https://c.a.b", "c.a.b", "c.a.b"},
      {"https://www2.a.b/", "www2.a.b", "www2.a.b"},
      {"https://www.www.a.b/", "www.a.b", "www.a.b"},
      {"https://a.b/x///", "a.b", "a.b/x"},
      {"https://a.b/x?", "a.b", "a.b/x"},
      {"https://a.b/x#top", "a.b", "a.b/x"},
      {"https://a.b:443/", "a.b", "a.b"},
      {"http://a.b:80/docs/", "a.b", "a.b/docs"},
      {"http://a.b/docs", "a.b", "a.b/docs"},
      {"https://www.a.b/docs/", "a.b", "a.b/docs"},
      {"http://a.b:8080/?q=1", "a.b", "a.b:8080?q=1"},
      {"  https://a.b/  ", "a.b", "a.b"},
      {"about:blank", std::nullopt, std::nullopt},
      {"file:///etc/passwd", std::nullopt, std::nullopt},
      {"velmar://localhost/index.html", std::nullopt, std::nullopt},
      {"https://", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(site_key(c.url), c.site) << c.url;
    EXPECT_EQ(quick_link_key(c.url), c.quick_link) << c.url;
  }
}

TEST(SiteKeys, PageMatchKeysNameThePageThenEachParentDomain) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"https://a.b.c.d/x", {"a.b.c.d/x", "site:a.b.c.d", "site:b.c.d", "site:c.d"}},
      {"https://www.a.b/", {"a.b", "site:a.b"}},
      {"http://a.b:8080/p", {"a.b:8080/p", "site:a.b:8080"}},
      {"http://192.168.1.20:8080/admin", {"192.168.1.20:8080/admin", "site:192.168.1.20:8080"}},
      {"http://localhost/", {"localhost", "site:localhost"}},
      {"https://shop.co.uk/", {"shop.co.uk", "site:shop.co.uk", "site:co.uk"}},
      {"about:blank", {}},
  };
  for (const auto& [url, keys] : cases) EXPECT_EQ(page_match_keys(url), keys) << url;
}

}  // namespace
}  // namespace velmar::browser
