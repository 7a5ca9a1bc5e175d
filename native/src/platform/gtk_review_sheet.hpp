#pragma once
// The native verification and review sheets on GTK: a modal dialog window
// transient for the window it belongs to, which gives exactly one result.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "device_verification_ui/sheet_host.hpp"

extern "C" {
// A device comparison: `text` (at most 2,048 UTF-16 units) and the expected
// code; true when the sheet was shown, and then `result` is called once.
bool velmar_chat_verification_show(std::uint64_t request, void* parent, const char* text, const char* expected,
                                   bool preview, velmar::device_verification_ui::SheetResult result);
// A document review of kind 1 to 9 with its summary and, for the kinds that
// show one, the read-only document content.
bool velmar_document_review_show(std::uint64_t request, void* parent, const char* body, std::size_t body_length,
                                 const char* details, std::size_t details_length, const char* expected,
                                 const char* comparison, std::uint8_t kind,
                                 velmar::device_verification_ui::SheetResult result);
// Ends the open sheet with outcome 0 if it carries `request`; main thread only.
void velmar_chat_verification_cancel(std::uint64_t request);
}

namespace velmar {

// The sheets' host on GTK: posts to the main loop, draws with the functions
// above. `main_window` answers the window `main` (a GtkWindow*) or null;
// `emit_state` tells the page the sheet state changed.
// Ends the open sheet, if any, with outcome 0: the application is quitting
// and its main loop will not run again, so the waiting request gets its one
// answer now. Main thread only.
void end_open_sheet();

std::shared_ptr<device_verification_ui::SheetHost> make_gtk_sheet_host(std::function<void*()> main_window,
                                                                       std::function<void()> emit_state);

}  // namespace velmar
