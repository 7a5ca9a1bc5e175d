/*
 * Maps roles to text and back; parsing compares against role_text, so the two directions cannot
 * disagree.
 */
#include "trust/member_role.hpp"

namespace velmar::trust {

std::string_view role_text(MemberRole role) {
  switch (role) {
    case MemberRole::owner: return "owner";
    case MemberRole::admin: return "admin";
    case MemberRole::member: return "member";
  }
  // Reached only by a value outside the three enumerators.
  return "member";
}

std::optional<MemberRole> role_from_text(std::string_view text) {
  for (MemberRole role : {MemberRole::owner, MemberRole::admin, MemberRole::member})
    if (text == role_text(role)) return role;
  return std::nullopt;
}

}  // namespace velmar::trust
