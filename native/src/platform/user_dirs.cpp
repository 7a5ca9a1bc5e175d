#include "platform/user_dirs.hpp"

#include <glib.h>

namespace velmar {

std::optional<std::filesystem::path> xdg_documents_dir() {
  const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (!docs || docs[0] != '/') return std::nullopt;
  return std::filesystem::path(docs);
}

}  // namespace velmar
