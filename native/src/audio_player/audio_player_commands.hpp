#pragma once
// The command `audio_player_list`: the installed audio players for the
// settings, never the application itself (`own_id`, its desktop-entry id).
#include <string>

#include "catalogue/handler_table.hpp"

namespace velmar::audio_player {

void register_audio_player_handlers(catalogue::HandlerTable& table, std::string own_id);

}  // namespace velmar::audio_player
