#pragma once
// A command's answer as the page receives it, whichever way the command came:
// 200 with the success value, 422 with the error, as JSON or as a large text
// behind a short header.
#include "app/shell/scheme_response.hpp"
#include "catalogue/catalogue.hpp"

namespace velmar::app {

SchemeResponse command_answer(catalogue::Answer answer);

}  // namespace velmar::app
