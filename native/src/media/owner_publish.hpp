#pragma once
// Publishing into an authorised owner document: its resource folder must be
// one the grants let us create, and one owner's images publish one at a
// time, whether imported or generated.
#include "media/canvas_images.hpp"
#include "support/state_registry.hpp"

namespace velmar::media {

Result<ImageAsset, NativeError> publish_for_owner(const StateRegistry& states, const GrantedPath& owner,
                                                  const std::string& id, std::string_view base64);

}  // namespace velmar::media
