#pragma once
// The value of a POSIX ACL attribute (system.posix_acl_access or
// system.posix_acl_default) in the kernel's form: the owner may read and
// write, the group and the user `reader` may read, others nothing.
#include <cstdint>
#include <string>
#include <tuple>

namespace velmar::test {

inline std::string reader_acl(std::uint32_t reader = 65534) {
  std::string acl;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put(2, 4);  // version
  const std::uint32_t none = 0xffffffff;
  for (auto [tag, perm, id] : {std::tuple{0x01u, 6u, none}, {0x02u, 4u, reader}, {0x04u, 4u, none}, {0x10u, 4u, none},
                               {0x20u, 0u, none}}) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return acl;
}

}  // namespace velmar::test
