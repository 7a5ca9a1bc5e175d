#include "support/http_url.hpp"

#include <gtest/gtest.h>

namespace velmar {
namespace {

TEST(ParseHttpsUrl, SplitsAcceptedAddresses) {
  struct Case {
    const char* url;
    const char* host;
    bool host_is_ip;
    std::uint16_t port;
    const char* target;
    const char* host_header;
  };
  const Case cases[] = {
      {"https://example.com", "example.com", false, 443, "/", "example.com"},
      {"HTTPS://Example.com:8443/a/b?c=d#frag", "Example.com", false, 8443, "/a/b?c=d", "Example.com:8443"},
      {"https://example.com:443/x", "example.com", false, 443, "/x", "example.com"},
      {"https://127.0.0.1:4443?x=1", "127.0.0.1", true, 4443, "/?x=1", "127.0.0.1:4443"},
      {"https://[::1]:8443/p", "::1", true, 8443, "/p", "[::1]:8443"},
      {"https://[2001:db8::1]#top", "2001:db8::1", true, 443, "/", "[2001:db8::1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto parsed = parse_https_url(c.url);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->host_is_ip, c.host_is_ip);
    EXPECT_EQ(parsed->port, c.port);
    EXPECT_EQ(parsed->target, c.target);
    EXPECT_EQ(parsed->host_header, c.host_header);
  }
}

TEST(ParseHttpsUrl, RefusesAnythingElse) {
  for (const char* url : {
           "http://example.com/",          // plain transport
           "example.com/",                 // not absolute
           "https://",                     // no host
           "https://:443/",                // no host
           "https://user@example.com/",    // credentials
           "https://example.com:0/",       // port out of range
           "https://example.com:65536/",   // port out of range
           "https://example.com:44a/",     // port not a number
           "https://example.com:-1/",      // port not a number
           "https://[::1/",                // unclosed IPv6 literal
           "https://[::1]x/",              // text after an IPv6 literal
           "https://[fe80::1%25eth0]/",    // zone identifiers
           "https://[not-ipv6]/",          // not an IPv6 address
           "https://ex%41mple.com/",       // encoded host
           "https://exa mple.com/",        // space
           "https://example.com/a\r\nb",   // line break in the target
           "https://ex\xc3\xa4mple.com/",  // raw non-ASCII
       }) {
    EXPECT_FALSE(parse_https_url(url).ok()) << url;
  }
}

}  // namespace
}  // namespace velmar
