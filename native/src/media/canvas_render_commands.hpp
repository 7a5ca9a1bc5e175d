#pragma once
// The canvas commands that hand HTML to the offscreen renderer: a still
// JPEG preview of what the HTML draws, and its export as an MP4 movie to a
// file the user picks. Every size limit is checked before anything is
// rendered or shown; the commands wait for the renderer's one answer
// without holding a worker.
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/handler_table.hpp"

namespace velmar::media {

// The renderer's callbacks: the sending end of the command's reply is the
// context, taken back and sent once.
void complete_snapshot(void* context, const std::uint8_t* bytes, std::size_t length);
void complete_export(void* context, std::int32_t code, const char* message);

// The name the save dialog proposes: the title with "/", ":", line feed and
// carriage return each made "-", and ".mp4".
std::string suggested_movie_name(std::string_view title);

void register_canvas_render_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::media
