#include "coding/coding_state.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fs/revision.hpp"
#include "support/unique_fd.hpp"

namespace velmar::coding {

namespace fs = std::filesystem;

Result<Ok, NativeError> private_directory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(NativeError::io_errno("Create coding directory", path, errno));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect coding directory", path, errno));
  if (!S_ISDIR(st.st_mode) || (st.st_mode & 0777) != 0700 || st.st_uid != ::geteuid())
    return fail(NativeError::invalid("Coding workspaces require private real directories"));
  return Ok{};
}

Result<std::string, NativeError> directory_identity(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect coding project", path, errno));
  if (!S_ISDIR(st.st_mode)) return fail(NativeError::invalid("Select a real project directory"));
  return identity_text(st);
}

std::string identity_text(const struct stat& st) {
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

Result<std::string, NativeError> nonce() {
  UniqueFd random(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  if (!random) return fail(NativeError::io_errno("Create coding identity", std::nullopt, errno));
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::read(random.get(), bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(NativeError::io_message("Create coding identity", std::nullopt, "short read"));
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  return text;
}

std::string key(const RunOwner& owner) {
  return revision_for_bytes(owner.owner_path + "\n" + owner.conversation_path + "\n" + owner.conversation_id);
}

bool same_conversation(const RunOwner& a, const RunOwner& b) {
  return a.owner_path == b.owner_path && a.conversation_path == b.conversation_path &&
         a.conversation_id == b.conversation_id;
}

Result<WorkspaceHandle, NativeError> registered(CodingState& state, const std::string& token) {
  std::lock_guard registry(state.registry_lock());
  auto it = state.workspaces().find(token);
  if (it == state.workspaces().end()) return fail(NativeError::invalid(kHandleUnauthorized));
  return it->second;
}

Result<WorkspaceHandle, NativeError> get(CodingState& state, const RunOwner& owner, const std::string& token) {
  VELMAR_TRY(WorkspaceHandle handle, registered(state, token));
  fs::path path;
  {
    std::lock_guard held(handle->lock);
    if (handle->lock.poisoned()) return fail(NativeError::invalid(kWorkspaceUnavailable));
    if (!(handle->state.owner == owner))
      return fail(NativeError::invalid(kOtherConversation));
    path = handle->state.path;
  }
  VELMAR_TRY_VOID(directory_identity(path));
  return handle;
}

Json preview_to_json(const PreviewReceipt& receipt) {
  Json out = Json::object();
  out["id"] = receipt.id;
  out["status"] = receipt.status;
  out["url"] = receipt.url;
  out["output"] = receipt.output;
  return out;
}

NativeError join_error(const std::string& failure) {
  return NativeError::invalid("Coding workspace task ended: " + failure);
}

}  // namespace velmar::coding
