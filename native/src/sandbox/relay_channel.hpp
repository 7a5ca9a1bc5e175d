#pragma once
// Passing one socket descriptor over the relay's control pair, both ways
// checked: the receiver takes exactly one descriptor and closes any other
// the sender slipped in.
#include "support/unique_fd.hpp"

namespace velmar::sandbox {

// False on any failure (errno set).
bool send_descriptor(int channel, int fd);

// The one descriptor of the next message, or an empty one (errno set; EPROTO
// when the message carried none or more than one).
UniqueFd receive_descriptor(int channel);

}  // namespace velmar::sandbox
