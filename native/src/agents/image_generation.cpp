/*
 * Fills a shared object with two callbacks, one that finds the cancel flag of a run and one that
 * hands a brief, a flag and reference images to generate_image.
 */
#include "agents/image_generation.hpp"

namespace velmar::agents {

std::shared_ptr<media::ImageGeneration> image_generation(const StateRegistry& states, RunServices services) {
  auto generation = std::make_shared<media::ImageGeneration>();
  // The registry is captured by reference, so it must outlive the returned object. AiState is
  // looked up on each call, and its absence counts as a cancelled run.
  generation->run_flag = [&states](const std::string& request_id, const RunOwner& owner,
                                   std::uint64_t epoch) -> Result<CancelFlag, NativeError> {
    auto ai = states.try_get<AiState>();
    if (!ai) return fail(NativeError::cancelled());
    return ai->image_cancellation(request_id, owner, epoch);
  };
  generation->generate = [services = std::move(services)](const std::string& brief, const CancelFlag& cancel,
                                                          const std::vector<std::string>& references) {
    return generate_image(brief, cancel, references, services);
  };
  return generation;
}

}  // namespace velmar::agents
