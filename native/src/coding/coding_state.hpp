#pragma once
// The coding workspaces' process-wide registry. An agent's coding turn never
// works in the user's project: each conversation gets a private copy under
// <config>/coding-workspaces/<token>/{project,baseline}, named to the page by
// a random token that lives only as long as this process.
#include <sys/stat.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "coding_checks/check_receipt.hpp"
#include "conversations/run_owner.hpp"
#include "sandbox/stop_signal.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding {

using conversations::RunOwner;
// The holder's cancel flag; the slot compares it by identity.
using CodingFlag = std::shared_ptr<std::atomic<bool>>;

// The durable description of a workspace (its file form: reference_file.hpp).
struct Reference {
  std::uint8_t version = 1;
  RunOwner owner;
  std::string token;
  std::filesystem::path project_path;  // canonical
  std::string project_identity;        // "<device>:<inode>"
  std::map<std::string, std::string> baseline;  // relative path -> revision, byte order
  std::uint64_t excluded_count = 0;
};

// The state of one preview as the page sees it.
struct PreviewReceipt {
  std::string id;      // 32 lower-case hex digits
  std::string status;  // "starting", "ready", "failed", "stopped"
  std::string url;     // http://127.0.0.1:PORT
  std::string output;  // UTF-8, invalid sequences as U+FFFD
  bool operator==(const PreviewReceipt&) const = default;
};
Json preview_to_json(const PreviewReceipt& receipt);

// Wakes the waiting work at once when its flag is raised; none for an
// agent run, which watches its flag itself.
using CodingWake = std::shared_ptr<sandbox::StopSignal>;

// `owner`, `lease`, `server` and the wakes are what a stop needs: each is
// changed only with both the workspace's `lock` and its `stop_lock` held,
// and read with either one.
struct Workspace {
  Reference reference;
  std::filesystem::path path;  // <root>/<token>, fixed once registered
  RunOwner owner;              // the turn that last selected it
  std::optional<coding_checks::CheckReceipt> check;  // the last check
  std::optional<PreviewReceipt> preview;             // the latest preview
  CodingFlag lease;            // the run or check holding it
  CodingFlag server;           // the running preview
  CodingWake lease_wake, server_wake;

  bool busy() const { return lease || server; }
};

// A holder that leaves by an exception may have left the workspace half
// changed (its baseline map moved for some files only), so the lock
// remembers it and every later holder refuses with this message.
inline constexpr const char* kWorkspaceUnavailable = "Coding workspace unavailable";

class WorkspaceMutex {
 public:
  void lock() {
    mutex_.lock();
    exceptions_at_lock_ = std::uncaught_exceptions();
  }
  void unlock() {
    if (std::uncaught_exceptions() > exceptions_at_lock_) poisoned_ = true;
    mutex_.unlock();
  }
  // Readable without the lock, so that a stop never waits for a holder.
  bool poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mutex_;
  int exceptions_at_lock_ = 0;
  std::atomic<bool> poisoned_ = false;
};

struct SharedWorkspace {
  // Held by review, apply, read and a preview's start for their whole
  // work, which may take seconds.
  WorkspaceMutex lock;
  // Held only to copy or change the fields a stop needs (see Workspace),
  // never across work: a stop on the main thread takes it and nothing else.
  std::mutex stop_lock;
  Workspace state;
};
using WorkspaceHandle = std::shared_ptr<SharedWorkspace>;

inline constexpr std::size_t kMaxWorkspaces = 16;

class CodingState {
 public:
  explicit CodingState(const std::filesystem::path& config_directory)
      : root_(config_directory / "coding-workspaces") {}
  const std::filesystem::path& root() const { return root_; }

  // Registry first, then one workspace at a time. The registry lock is
  // only ever held briefly: a stop on the main thread takes it.
  std::mutex& registry_lock() { return registry_lock_; }
  // Held for a whole selection, copy included, so that two selections
  // never overlap; nothing else takes it.
  std::mutex& selection_lock() { return selection_lock_; }
  std::map<std::string, WorkspaceHandle>& workspaces() { return workspaces_; }

 private:
  std::filesystem::path root_;
  std::mutex registry_lock_;
  std::mutex selection_lock_;
  std::map<std::string, WorkspaceHandle> workspaces_;
};

// Creates the folder (one level, 0700) unless it exists, then insists on a
// real directory of this user with exactly 0700: one with other
// permissions is refused, never repaired.
Result<Ok, NativeError> private_directory(const std::filesystem::path& path);
// "<device>:<inode>" of a real directory (a final link is not followed).
Result<std::string, NativeError> directory_identity(const std::filesystem::path& path);
// The same text for an entry already inspected (an open folder, say).
std::string identity_text(const struct stat& st);
// 16 bytes of /dev/urandom as 32 lower-case hex digits.
Result<std::string, NativeError> nonce();
// SHA-256 hex of ownerPath \n conversationPath \n conversationId.
std::string key(const RunOwner& owner);
// Same conversation: the three fields the key is made of.
bool same_conversation(const RunOwner& a, const RunOwner& b);

inline constexpr const char* kHandleUnauthorized =
    "Select the coding project again; this local handle is no longer authorized";
inline constexpr const char* kOtherConversation = "This coding workspace belongs to another conversation";

// The registered workspace of `token`, with no check of its owner or folder.
Result<WorkspaceHandle, NativeError> registered(CodingState& state, const std::string& token);

// The workspace of `token`, handed only to the turn that selected it, and
// only while its folder is still a real directory.
Result<WorkspaceHandle, NativeError> get(CodingState& state, const RunOwner& owner, const std::string& token);

NativeError join_error(const std::string& failure);

}  // namespace velmar::coding
