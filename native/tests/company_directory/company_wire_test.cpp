/*
 * Runs a table of header sets through forbids_storing, which must find a bare no-store item in the
 * Cache-Control header it judges.
 */
#include "company_directory/company_wire.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmar::company_directory {
namespace {

TEST(CompanyWire, OnlyANoStoreItemForbidsStoring) {
  // Letter case and surrounding spaces or tabs do not matter, but an item with a value or quotes
  // is no match, and one non-ASCII byte spoils the whole header.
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
