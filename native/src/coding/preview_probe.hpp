#pragma once
// Whether a preview answers its home page on the host's 127.0.0.1:PORT.
// That address is held by the preview's own relay, so an answer there came
// from the server inside the sandbox and no other listener can pass.
#include <cstdint>
#include <string_view>

namespace velmar::coding {

// 150 ms to connect, 150 ms each to send and to read the one answer of at
// most 256 bytes; ready for a status line "HTTP/1.x NNN" with NNN from 200
// to 399. Any failure is only "not ready".
bool probe_ready(std::uint16_t port);

// The status line rule on what was read.
bool answer_ready(std::string_view answer);

}  // namespace velmar::coding
