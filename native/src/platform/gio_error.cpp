/*
 * Sorts GIO errors into declined or failed and words them.
 */
#include "platform/gio_error.hpp"

#include <gio/gio.h>

namespace velmar {

bool is_declined(const GError* error) {
  return error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
                   g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
}

std::string take_error_text(GError* error, const std::string& declined, const std::string& failed) {
  // A null error counts as failed and reads "unknown error"; the text is copied before the error
  // is freed.
  std::string text = is_declined(error) ? declined : failed + (error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return text;
}

}  // namespace velmar
