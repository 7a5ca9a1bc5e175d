// Tests point the updater at a loopback feed and a temporary install.
#include "app/update/update_state.hpp"

namespace velmar::update {

UpdateState::UpdateState(Json plugin_settings, std::filesystem::path executable)
    : plugin_settings_(std::move(plugin_settings)), executable_(std::move(executable)) {}

}  // namespace velmar::update
