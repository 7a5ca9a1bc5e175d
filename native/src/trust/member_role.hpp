#pragma once
// A member's role in a company account, read and written as its text.
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmar::trust {

enum class MemberRole : std::uint8_t { owner, admin, member };

std::string_view role_text(MemberRole role);
// Only the exact lower-case texts; anything else is no role.
std::optional<MemberRole> role_from_text(std::string_view text);

}  // namespace velmar::trust
