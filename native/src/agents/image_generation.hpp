#pragma once
// What Canvas image jobs use of the agent runs: the flag of the run that
// answers a turn (shared, so cancelling the run stops the job), and Codex
// in its image profile.
#include <memory>

#include "agents/generate.hpp"
#include "media/image_generation.hpp"

namespace velmar::agents {

std::shared_ptr<media::ImageGeneration> image_generation(const StateRegistry& states, RunServices services);

}  // namespace velmar::agents
