/*
 * Reads the extended attributes of a file into a sorted set, digests such a set, and copies
 * attributes from one open entry to another. Every read goes through read_sized, which copes with
 * values of unknown and changing length. The path and descriptor readers differ only in the system
 * calls they hand to read_all, whose sorting makes the digest independent of the order the kernel
 * lists names in. Copying works straight from the name list instead, because it has to decide for
 * each name whether a failure matters.
 */
#include "fs/extended_attributes.hpp"

#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "fs/fs_step.hpp"
#include "fs/revision.hpp"

namespace velmar {

namespace {

// The one attribute whose loss is an error even when only the ACL and user attributes are copied.
constexpr const char* kAclName = "system.posix_acl_access";

// A volume without attribute support counts as an empty set, not as a failure.
bool no_attributes(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// Calls `get(buffer, size)` until the value fits: first into a buffer most
// values fit in, so a value costs one call, then at the size it reports,
// which may grow in between.
template <class Get>
Result<std::string, int> read_sized(Get&& get) {
  std::array<char, 1024> first;
  ssize_t n = get(first.data(), first.size());
  if (n >= 0) return std::string(first.data(), static_cast<std::size_t>(n));
  // ERANGE only says that the value is longer than the first buffer; any other error is final.
  if (errno != ERANGE) return fail(errno);
  for (;;) {
    n = get(nullptr, 0);
    if (n < 0) return fail(errno);
    std::string value(static_cast<std::size_t>(n), '\0');
    // A call with size zero would be another size query, reporting a length without writing
    // anything, so an empty value is taken as it is.
    ssize_t got = n == 0 ? 0 : get(value.data(), value.size());
    // The value grew after its size was asked, so the size is asked again.
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return fail(errno);
    // The value may also have shrunk; the unused tail must not become part of it.
    value.resize(static_cast<std::size_t>(got));
    return value;
  }
}

// The kernel ends each name with a NUL: "user.a\0user.b\0" is cut at 6 and 13 and gives two names.
// Empty pieces are dropped.
std::vector<std::string> split_names(const std::string& list) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size();) {
    std::size_t end = list.find('\0', at);
    if (end == std::string::npos) end = list.size();
    if (end > at) names.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// `list(buffer, size)` and `get(name, buffer, size)` as the l*xattr or
// f*xattr calls.
template <class List, class Get>
Result<ExtendedAttributes, int> read_all(List&& list, Get&& get) {
  auto names = read_sized(list);
  if (!names) {
    if (no_attributes(names.error())) return ExtendedAttributes{};
    return fail(names.error());
  }
  ExtendedAttributes out;
  for (auto& name : split_names(*names)) {
    auto value = read_sized([&](char* buf, std::size_t size) { return get(name.c_str(), buf, size); });
    if (!value) {
      if (value.error() == ENODATA) continue;
      return fail(value.error());
    }
    out.push_back({std::move(name), std::move(*value)});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

// Lowest byte first whatever the machine's byte order: 300 becomes 2C 01 and six zero bytes.
void append_length(std::string& text, std::uint64_t length) {
  for (int i = 0; i < 8; ++i) text.push_back(static_cast<char>(length >> (8 * i)));
}

}  // namespace

Result<ExtendedAttributes, int> read_extended_attributes(const std::filesystem::path& path) {
  return read_all([&](char* buf, std::size_t size) { return ::llistxattr(path.c_str(), buf, size); },
                  [&](const char* name, char* buf, std::size_t size) { return ::lgetxattr(path.c_str(), name, buf, size); });
}

Result<ExtendedAttributes, int> read_extended_attributes(int fd) {
  return read_all([&](char* buf, std::size_t size) { return ::flistxattr(fd, buf, size); },
                  [&](const char* name, char* buf, std::size_t size) { return ::fgetxattr(fd, name, buf, size); });
}

std::string extended_attributes_digest(const ExtendedAttributes& attributes) {
  std::string text;
  // The lengths keep the name "ab" with value "c" apart from "a" with "bc", which would otherwise
  // both read "abc".
  for (const auto& a : attributes) {
    append_length(text, a.name.size());
    text += a.name;
    append_length(text, a.value.size());
    text += a.value;
  }
  return revision_for_bytes(text);
}

Result<std::string, NativeError> extended_attributes_revision(const std::filesystem::path& path) {
  auto attributes = read_extended_attributes(path);
  if (!attributes) return fail(NativeError::io_errno("Inspect extended attributes", path, attributes.error()));
  return extended_attributes_digest(*attributes);
}

// Erasing keeps the others in order, so the remaining set can still be digested. An attribute with
// an empty value yields an empty string, not nullopt.
std::optional<std::string> take_provenance(ExtendedAttributes& attributes) {
  auto it = std::find_if(attributes.begin(), attributes.end(), [](const auto& a) { return a.name == kProvenanceAttribute; });
  if (it == attributes.end()) return std::nullopt;
  std::string value = std::move(it->value);
  attributes.erase(it);
  return value;
}

// Attributes that only `to_fd` has are left in place, and an error return may leave some of the
// earlier ones already set.
int copy_extended_attributes(int from_fd, int to_fd, AttributeCopy which, std::string_view step) {
  // An O_PATH descriptor takes no f*xattr calls of its own: it is then read
  // through its /proc name, which cannot lead anywhere else.
  const std::string from = "/proc/self/fd/" + std::to_string(from_fd);
  bool by_name = false;
  auto list = read_sized([&](char* buf, std::size_t size) { return ::flistxattr(from_fd, buf, size); });
  if (!list && list.error() == EBADF) {
    by_name = true;
    // The following call is needed here: the /proc name is itself a link, and the l* variant would
    // list that link's attributes.
    list = read_sized([&](char* buf, std::size_t size) { return ::listxattr(from.c_str(), buf, size); });
  }
  if (!list) return no_attributes(list.error()) ? 0 : list.error();
  for (const auto& name : split_names(*list)) {
    const bool required = which == AttributeCopy::Every || name == kAclName;
    if (!required && !name.starts_with("user.")) continue;
    auto value = read_sized([&](char* buf, std::size_t size) {
      return by_name ? ::getxattr(from.c_str(), name.c_str(), buf, size) : ::fgetxattr(from_fd, name.c_str(), buf, size);
    });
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
    // The refusal is forgiven only if the target already holds exactly this value; otherwise the
    // error of the set is returned, not that of this read.
    auto present = read_sized([&](char* buf, std::size_t size) { return ::fgetxattr(to_fd, name.c_str(), buf, size); });
    if (!present || *present != *value) return err;
  }
  return 0;
}

}  // namespace velmar
