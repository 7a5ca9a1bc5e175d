#pragma once
// The page's question whether a native sheet is open.
#include "catalogue/handler_table.hpp"

namespace velmar::device_verification_ui {

inline constexpr const char* kStateEvent = "chat://verification-dialog-state";

void register_device_verification_ui_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::device_verification_ui
