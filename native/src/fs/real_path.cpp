#include "fs/real_path.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace velmar {

namespace {
// The system calls stop at a NUL byte and would answer for a shorter path.
bool holds_nul(const std::filesystem::path& p) { return p.native().find('\0') != std::string::npos; }
}  // namespace

Result<std::filesystem::path, int> real_path(const std::filesystem::path& p) {
  if (holds_nul(p)) return fail(EINVAL);
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
  if (!resolved) return fail(errno);
  return std::filesystem::path(resolved.get());
}

bool exists_followed(const std::filesystem::path& p) {
  struct stat st{};
  return !holds_nul(p) && ::stat(p.c_str(), &st) == 0;
}

}  // namespace velmar
