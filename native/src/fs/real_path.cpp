#include "fs/real_path.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace velmar {

Result<std::filesystem::path, int> real_path(const std::filesystem::path& p) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
  if (!resolved) return fail(errno);
  return std::filesystem::path(resolved.get());
}

bool exists_followed(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace velmar
