#pragma once
// What an image generation job needs of the agent runs, which sit above
// this module: the cancel flag of the run answering a turn, and one image
// from the agent. The application fills both; tests swap them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversations/run_owner.hpp"
#include "media/image_jobs.hpp"

namespace velmar::media {

struct ImageGeneration {
  // Called inside the automation gate with its current epoch: the flag of
  // the active, uncancelled run `request_id` of `owner` in that epoch, else
  // `cancelled`.
  std::function<Result<CancelFlag, NativeError>(const std::string& request_id, const conversations::RunOwner& owner,
                                                std::uint64_t epoch)>
      run_flag;
  // The PNG as standard Base64 text. Blocks for the whole agent run and
  // stops early once `cancel` is set.
  std::function<Result<std::string, NativeError>(const std::string& brief, const CancelFlag& cancel,
                                                 const std::vector<std::string>& references)>
      generate;
};

}  // namespace velmar::media
