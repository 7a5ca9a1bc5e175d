/*
 * Thin forwarding to the shared UUID reader and writer.
 */
#include "company/uuid_forms.hpp"

#include "support/uuid_text.hpp"

namespace velmar::company {

std::optional<Uuid> parse_uuid_text(std::string_view text) {
  return trust::parse_uuid_text(text, trust::UrnPrefix::either_case);
}

// The velmar qualifier keeps this from calling itself.
std::string uuid_text(const Uuid& id) { return velmar::uuid_text(id); }

}  // namespace velmar::company
