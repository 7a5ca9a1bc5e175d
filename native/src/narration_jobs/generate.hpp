#pragma once
// The narration job: reads the provider's key, narrates the sections one
// after the other (each from the segment cache when it is there), joins
// them into one recording of at most ten minutes, saves it beside its owner
// document and records progress and the outcome in the job registry. Every
// check and file step runs inside the automation gate for the job's epoch,
// under its cancel flag; any failure ends the job, which is always recorded
// as finished, never left "running".
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "conversations/run_owner.hpp"
#include "narration/job_registry.hpp"
#include "narration/validation.hpp"
#include "support/runtime.hpp"
#include "support/state_registry.hpp"

namespace velmar::narration {

struct JobStart {
  // The application's; both outlive the job.
  StateRegistry* states = nullptr;
  Runtime* runtime = nullptr;
  conversations::RunOwner owner;
  NarrationInput input;
  std::string job_id;
  std::uint64_t epoch = 0;
  JobCancelFlag cancel;
  std::shared_ptr<JobRegistry> registry;
};

boost::asio::awaitable<void> generate(std::shared_ptr<const JobStart> job);

}  // namespace velmar::narration
