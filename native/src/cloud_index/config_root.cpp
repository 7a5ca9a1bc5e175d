#include "cloud_index/config_root.hpp"

#include <fcntl.h>

#include <cerrno>

#include "fs/real_path.hpp"

namespace velmar::cloud {

Result<ConfigRoot, NativeError> app_config_root(const ConfigDirSource& source) {
  VELMAR_TRY(std::filesystem::path dir, source());
  auto canonical = real_path(dir);
  if (!canonical) return fail(NativeError::io_errno("Resolve app config directory", dir, canonical.error()));
  // Opened once; the index, its lock and its temporary files are named
  // relative to this descriptor, never by re-opening the path.
  UniqueFd fd(::open(canonical->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return fail(NativeError::io_errno("Resolve app config directory", *canonical, errno));
  return ConfigRoot{std::move(fd), std::move(*canonical)};
}

}  // namespace velmar::cloud
