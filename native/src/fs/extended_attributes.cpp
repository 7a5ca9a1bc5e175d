#include "fs/extended_attributes.hpp"

#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "fs/fs_step.hpp"
#include "fs/revision.hpp"

namespace velmar {

namespace {

constexpr const char* kAclName = "system.posix_acl_access";

bool no_attributes(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// Calls `get(buffer, size)` until the value fits; the attribute may grow in
// between.
template <class Get>
Result<std::vector<char>, int> read_sized(Get&& get) {
  for (;;) {
    ssize_t n = get(nullptr, 0);
    if (n < 0) return fail(errno);
    std::vector<char> value(static_cast<std::size_t>(n));
    ssize_t got = n == 0 ? 0 : get(value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return fail(errno);
    value.resize(static_cast<std::size_t>(got));
    return value;
  }
}

void append_length(std::string& text, std::uint64_t length) {
  for (int i = 0; i < 8; ++i) text.push_back(static_cast<char>(length >> (8 * i)));
}

std::vector<std::string> split_names(const std::vector<char>& list) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.size();) {
    std::string name(list.data() + i);
    i += name.size() + 1;
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

Result<std::string, NativeError> extended_attributes_revision(const std::filesystem::path& path) {
  constexpr const char* kOperation = "Inspect extended attributes";
  auto list = read_sized([&](char* buf, std::size_t size) { return ::llistxattr(path.c_str(), buf, size); });
  if (!list) {
    if (no_attributes(list.error())) return revision_for_bytes("");
    return fail(NativeError::io_errno(kOperation, path, list.error()));
  }
  auto names = split_names(*list);
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& name : names) {
    auto value =
        read_sized([&](char* buf, std::size_t size) { return ::lgetxattr(path.c_str(), name.c_str(), buf, size); });
    if (!value) {
      if (value.error() == ENODATA) continue;  // removed in between
      return fail(NativeError::io_errno(kOperation, path, value.error()));
    }
    // Each name and value behind its length (64-bit little-endian), so no two
    // different sets join to one text; the library snapshot frames them so.
    append_length(text, name.size());
    text += name;
    append_length(text, value->size());
    text.append(value->data(), value->size());
  }
  return revision_for_bytes(text);
}

int copy_extended_attributes(int from_fd, int to_fd, AttributeCopy which, std::string_view step) {
  // Read through the descriptor's /proc name: an O_PATH descriptor takes no
  // f*xattr calls of its own, and the name cannot lead anywhere else.
  const std::string from = "/proc/self/fd/" + std::to_string(from_fd);
  auto list = read_sized([&](char* buf, std::size_t size) { return ::listxattr(from.c_str(), buf, size); });
  if (!list) return no_attributes(list.error()) ? 0 : list.error();
  for (const auto& name : split_names(*list)) {
    const bool required = which == AttributeCopy::Every || name == kAclName;
    if (!required && !name.starts_with("user.")) continue;
    auto value = read_sized([&](char* buf, std::size_t size) { return ::getxattr(from.c_str(), name.c_str(), buf, size); });
    if (!value) {
      if (value.error() == ENODATA) continue;
      if (!required) continue;
      return value.error();
    }
    auto set = [&] { return sys_errno([&] { return ::fsetxattr(to_fd, name.c_str(), value->data(), value->size(), 0); }); };
    if (!required) {
      set();
      continue;
    }
    int err = fs_step(step, set);
    if (err == 0) continue;
    auto present = read_sized([&](char* buf, std::size_t size) { return ::fgetxattr(to_fd, name.c_str(), buf, size); });
    if (!present || *present != *value) return err;
  }
  return 0;
}

}  // namespace velmar
