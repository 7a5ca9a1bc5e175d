/*
 * Forwards to the trust core, so both sides apply one rule.
 */
#include "company/company_name.hpp"

#include "trust/member_name.hpp"

namespace velmar::company {

bool valid_name(std::string_view text) { return trust::valid_member_name(text); }

}  // namespace velmar::company
