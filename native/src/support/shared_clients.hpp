#pragma once
// The long-lived HTTP clients shared by the subsystems that talk to one
// service each. Each is built on its first call (once, even when several
// threads ask together) and kept for the rest of the process. All send the
// User-Agent "Velmar/0.3.1" and follow no redirects.
//
// An accessor answers null when its client could not be built; that is not
// retried, and the caller reports it.
#include "support/http_client.hpp"

namespace velmar {

namespace cloud {
const HttpClient* api_client();  // connect 10 s, overall 30 s
}

namespace socials {
const HttpClient* api_client();     // connect 15 s, overall 60 s, no stall limit
const HttpClient* upload_client();  // connect 15 s, no overall limit
}  // namespace socials

namespace skool {
const HttpClient* api_client();     // connect 15 s, overall 60 s, no stall limit
const HttpClient* upload_client();  // connect 15 s, no overall limit
}  // namespace skool

}  // namespace velmar
