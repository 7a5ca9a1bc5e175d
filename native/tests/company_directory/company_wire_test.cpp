#include "company_directory/company_wire.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmar::company_directory {
namespace {

TEST(CompanyWire, RoutesResolveAgainstTheBaseByReference) {
  const struct {
    std::string base;
    std::optional<std::string> resolved;
  } cases[] = {
      {"https://cloud.example/api/", "https://cloud.example/api/v1/chat/companies"},
      {"https://cloud.example/api", "https://cloud.example/v1/chat/companies"},
      {"https://cloud.example", "https://cloud.example/v1/chat/companies"},
      {"https://cloud.example:8443/a/b/?q=1#f", "https://cloud.example:8443/a/b/v1/chat/companies"},
      {"HTTPS://cloud.example/", "HTTPS://cloud.example/v1/chat/companies"},
      {"http://cloud.example/", std::nullopt},
      {"https:///api/", std::nullopt},
      {"cloud.example/api/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_route(c.base, "v1/chat/companies"), c.resolved) << c.base;
}

TEST(CompanyWire, HeaderValuesKeepTabAndHighBytesButNoOtherControl) {
  const struct {
    std::string value;
    bool sendable;
  } cases[] = {
      {"Bearer abc.DEF-123_~+/=", true}, {"a\tb", true}, {"caf\xc3\xa9", true}, {"", true},
      {"a\nb", false},  {"a\rb", false}, {std::string("a\0b", 3), false},   {"a\x7f", false},
      {"a\x1f", false}, {"\x08", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sendable_header_value(c.value), c.sendable) << c.value;
}

TEST(CompanyWire, OnlyANoStoreItemForbidsStoring) {
  const struct {
    HttpHeaders headers;
    bool forbids;
  } cases[] = {
      {{{"Cache-Control", "no-store"}}, true},
      {{{"cache-control", "private, NO-STORE"}}, true},
      {{{"Cache-Control", "max-age=0,\tno-store\t"}}, true},
      {{{"Cache-Control", "no-cache"}}, false},
      {{{"Cache-Control", "no-store=1"}}, false},
      {{{"Cache-Control", "\"no-store\""}}, false},
      {{{"Cache-Control", "no-store\x01"}}, false},
      {{{"Cache-Control", "caf\xc3\xa9, no-store"}}, false},
      {{{"Pragma", "no-store"}}, false},
      {{}, false},
      // The first of two is the one judged.
      {{{"Cache-Control", "no-cache"}, {"Cache-Control", "no-store"}}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(forbids_storing(cases[i].headers), cases[i].forbids) << i;
}

}  // namespace
}  // namespace velmar::company_directory
