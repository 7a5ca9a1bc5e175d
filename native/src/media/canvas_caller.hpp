#pragma once
// The Canvas commands belong to the window `main` alone; a call that names
// no window is refused too.
#include "catalogue/command_args.hpp"
#include "catalogue/command_context.hpp"

namespace velmar::media {

inline bool from_other_window(const catalogue::CommandArgs& args) { return args.calling_window() != "main"; }

inline catalogue::Answer not_main() {
  return answer_error(NativeError::invalid("Canvas tools require the main app"));
}

}  // namespace velmar::media
