#pragma once
// What the page is told of a workspace, and the lease that lends it to one
// agent run or check at a time.
#include <filesystem>
#include <optional>

#include "coding/coding_state.hpp"
#include "support/json.hpp"

namespace velmar::coding {

// The WorkspaceStatus of a live workspace (the caller holds its lock).
Json status(const Workspace& workspace);
// The remembered status of a conversation whose workspace is not live.
Json remembered_status(const Reference& reference);

// Held by the run or check working in the copy; dropping it frees the
// workspace, but only while its slot still holds this lease's own flag.
class CodingLease {
 public:
  CodingLease(std::filesystem::path path, WorkspaceHandle workspace, CodingFlag flag)
      : path_(std::move(path)), workspace_(std::move(workspace)), flag_(std::move(flag)) {}
  CodingLease(CodingLease&& other) noexcept = default;
  CodingLease(const CodingLease&) = delete;
  CodingLease& operator=(const CodingLease&) = delete;
  CodingLease& operator=(CodingLease&&) = delete;
  ~CodingLease();

  // <workspace>/project, where the holder works.
  const std::filesystem::path& path() const { return path_; }
  const CodingFlag& flag() const { return flag_; }
  const WorkspaceHandle& workspace() const { return workspace_; }

 private:
  std::filesystem::path path_;
  WorkspaceHandle workspace_;
  CodingFlag flag_;
};

// `wake`, when given, is raised with the flag by a stop.
Result<CodingLease, NativeError> reserve(CodingState& state, const RunOwner& owner, const std::string& token,
                                         CodingFlag flag, CodingWake wake = nullptr);

}  // namespace velmar::coding
