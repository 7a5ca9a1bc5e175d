/*
 * Marks a project root as having an unfinished organize change, using an extended attribute on the
 * directory itself. The attribute's name ends in the mutation ID and its value is JSON built from
 * the recovery journal, so inspecting it means rebuilding that JSON and comparing bytes.
 * Publishing and removing both change the attribute, sync the directory and then inspect it again
 * through a newly opened descriptor before they report success. The support probe and the search
 * for any sentinel only read.
 */
#include "organize/mutation_sentinel.hpp"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fs/fs_step.hpp"
#include "project_layout/layout_errors.hpp"
#include "support/unique_fd.hpp"

namespace velmar::organize {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

// O_NOFOLLOW refuses a root that is itself a symbolic link and O_DIRECTORY anything but a
// directory. The attribute calls then work on the open descriptor, so they stay on this directory
// even if the path is renamed.
Result<UniqueFd, NativeError> open_root(const fs::path& root) {
  UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return fail(NativeError::io_errno("Open organize mutation root", root, errno));
  return fd;
}

// Syncing the directory makes the attribute change durable before the caller goes on.
Result<Ok, NativeError> flush(int fd, const fs::path& root, const char* step) {
  if (int err = fs_step(step, [&] { return sys_errno([&] { return ::fsync(fd); }); }))
    return fail(NativeError::io_errno(step, root, err));
  return Ok{};
}

}  // namespace

std::string organize_mutation_attribute(const OrganizeRecoveryJournal& j) { return kSentinelPrefix + j.mutation_id; }

namespace {

// The attribute calls take the name as a C string: a NUL inside it would
// silently name another attribute.
Result<std::string, NativeError> attribute_name(const OrganizeRecoveryJournal& j) {
  std::string name = organize_mutation_attribute(j);
  if (name.find('\0') != std::string::npos)
    return fail(migration_invalid("the organize mutation attribute contains a NUL byte"));
  return name;
}

}  // namespace

// The same journal must give the same bytes each time, since inspection compares them whole. A
// changed field name, schema number or final newline would make sentinels already on disk fail to
// match.
Result<std::string, NativeError> organize_mutation_sentinel_bytes(const OrganizeRecoveryJournal& j) {
  Json s;
  s["schemaVersion"] = 1;
  s["mutationId"] = j.mutation_id;
  s["rootPath"] = j.root_path;
  s["transactionPath"] = j.transaction_path;
  s["recoveryPath"] = j.recovery_path;
  s["sourceManifestRevision"] = j.source_manifest_revision;
  // Provenance is written as an array of numbers because a JSON string can hold only Unicode text:
  // the bytes 0x41 0xff become [65,255]. Reading them as unsigned keeps 0xff from turning into -1.
  auto bytes = [](const std::string& b) {
    Json a = Json::array();
    for (unsigned char c : b) a.push_back(c);
    return a;
  };
  // Absent values are left out and not written as null, so whether one is present also shows in
  // the compared bytes.
  if (j.source_root_provenance) s["sourceRootProvenance"] = bytes(*j.source_root_provenance);
  if (j.recovery_root_provenance) s["recoveryRootProvenance"] = bytes(*j.recovery_root_provenance);
  if (j.source_provenance_manifest_revision) s["sourceProvenanceManifestRevision"] = *j.source_provenance_manifest_revision;
  if (j.recovery_provenance_manifest_revision)
    s["recoveryProvenanceManifestRevision"] = *j.recovery_provenance_manifest_revision;
  s["expectedAppStateRevision"] = j.expected_app_state_revision;
  s["newAppStateRevision"] = j.new_app_state_revision;
  try {
    return s.dump() + "\n";
  } catch (const std::exception& e) {
    return fail(migration_invalid(std::string("serialize mutation sentinel: ") + e.what()));
  }
}

Result<Ok, NativeError> ensure_mutation_sentinel_supported(const fs::path& root) {
  VELMAR_TRY(UniqueFd fd, open_root(root));
  const std::string probe = std::string(kSentinelPrefix) + "probe";
  // A size of zero asks only for the value's length, so nothing is read or written. ENODATA counts
  // as support: the volume understood the request and merely has no such attribute.
  if (::fgetxattr(fd.get(), probe.c_str(), nullptr, 0) >= 0 || errno == ENODATA) return Ok{};
  if (errno == ENOTSUP || errno == EOPNOTSUPP)
    return fail(NativeError::unsupported(
        "Cannot organize the Project layout: the volume holding " + display_path(root) +
        " keeps no user extended attributes, which organizing needs to mark its unfinished changes"));
  return fail(NativeError::io_errno("Inspect organize mutation sentinel", root, errno));
}

Result<bool, NativeError> root_carries_any_mutation_sentinel(const fs::path& root) {
  VELMAR_TRY(UniqueFd fd, open_root(root));
  // Linux limits a list of attribute names to 65,536 bytes, so one call with this buffer is
  // enough.
  std::string names(65536, '\0');
  const ssize_t size = ::flistxattr(fd.get(), names.data(), names.size());
  if (size < 0) return fail(NativeError::io_errno("Inspect organize mutation sentinel", root, errno));
  // The names lie back to back, each ended by a NUL. For "user.a" and "user.b" the size is 14 and
  // the names start at 0 and 7.
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const std::size_t end = names.find('\0', at);
    // Only the prefix is compared, so a sentinel of any mutation is found, without needing its
    // journal.
    if (names.compare(at, std::strlen(kSentinelPrefix), kSentinelPrefix) == 0) return true;
    at = end + 1;
  }
  return false;
}

Result<bool, NativeError> inspect_organize_mutation_sentinel(const fs::path& root, const OrganizeRecoveryJournal& j) {
  VELMAR_TRY(UniqueFd fd, open_root(root));
  VELMAR_TRY(const std::string name, attribute_name(j));
  VELMAR_TRY(std::string expected, organize_mutation_sentinel_bytes(j));
  ssize_t size = ::fgetxattr(fd.get(), name.c_str(), nullptr, 0);
  // A missing attribute is an ordinary answer, false. One that is present but differs from the
  // journal is an error, so true means an exact match.
  if (size < 0 && errno == ENODATA) return false;
  if (size < 0) return fail(NativeError::io_errno("Inspect organize mutation sentinel", root, errno));
  if (static_cast<std::size_t>(size) != expected.size())
    return fail(transaction_recovery_error(root, "the organize mutation sentinel has an unexpected size"));
  std::string value(expected.size(), '\0');
  // The value may change between the two calls. If it has grown, the read fails because the buffer
  // is too small; if it has shrunk, the resize below makes the comparison fail.
  size = ::fgetxattr(fd.get(), name.c_str(), value.data(), value.size());
  if (size < 0) return fail(NativeError::io_errno("Read organize mutation sentinel", root, errno));
  value.resize(static_cast<std::size_t>(size));
  if (value != expected)
    return fail(transaction_recovery_error(root, "the organize mutation sentinel does not match its transaction journal"));
  return true;
}

Result<Ok, NativeError> publish_organize_mutation_sentinel(const fs::path& root, const OrganizeRecoveryJournal& j) {
  VELMAR_TRY(UniqueFd fd, open_root(root));
  VELMAR_TRY(const std::string name, attribute_name(j));
  VELMAR_TRY(std::string value, organize_mutation_sentinel_bytes(j));
  constexpr const char* kPublish = "Publish organize mutation sentinel";
  if (int err = fs_step(kPublish, [&] {
        // XATTR_CREATE makes the call fail when the attribute already exists, so an earlier
        // sentinel is never overwritten.
        return sys_errno([&] { return ::fsetxattr(fd.get(), name.c_str(), value.data(), value.size(), XATTR_CREATE); });
      }))
    return fail(NativeError::io_errno(kPublish, root, err));
  VELMAR_TRY_VOID(flush(fd.get(), root, "Sync organize mutation sentinel"));
  // Reads the attribute back and compares the whole value, so success means that the root now
  // carries exactly this journal's sentinel.
  VELMAR_TRY(bool present, inspect_organize_mutation_sentinel(root, j));
  if (!present) return fail(transaction_recovery_error(root, "the published organize mutation sentinel disappeared"));
  return Ok{};
}

Result<Ok, NativeError> remove_organize_mutation_sentinel(const fs::path& root, const OrganizeRecoveryJournal& j,
                                                          bool allow_absent) {
  // Inspected first so that only a sentinel matching this journal is removed. One with other
  // contents ends here with an error and stays in place.
  VELMAR_TRY(bool present, inspect_organize_mutation_sentinel(root, j));
  if (!present) {
    // Lets a cleanup be repeated after the attribute is already gone. With allow_absent false, a
    // missing sentinel is an error.
    if (allow_absent) return Ok{};
    return fail(transaction_recovery_error(root, "the organize mutation sentinel disappeared before commit"));
  }
  VELMAR_TRY(UniqueFd fd, open_root(root));
  VELMAR_TRY(const std::string name, attribute_name(j));
  constexpr const char* kRemove = "Remove organize mutation sentinel";
  if (int err = fs_step(kRemove, [&] { return sys_errno([&] { return ::fremovexattr(fd.get(), name.c_str()); }); }))
    return fail(NativeError::io_errno(kRemove, root, err));
  VELMAR_TRY_VOID(flush(fd.get(), root, "Sync organize mutation cleanup"));
  // Success is reported only once a fresh look finds the attribute gone.
  VELMAR_TRY(bool remained, inspect_organize_mutation_sentinel(root, j));
  if (remained) return fail(transaction_recovery_error(root, "the organize mutation sentinel remained after cleanup"));
  return Ok{};
}

}  // namespace velmar::organize
