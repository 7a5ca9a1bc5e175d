/*
 * Tells a conversation folder by its exact name and by the marker file beside it in the parent.
 * The path form opens the parent and hands over to the form that takes a descriptor; every failure
 * on the way answers false.
 */
#include "fs/conversation_directory.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fs/resource_folder.hpp"
#include "fs/revision.hpp"
#include "support/unique_fd.hpp"

namespace velmar {

bool is_conversation_directory_at(int parent_dir, const std::string& name) {
  // Compared first, so that other folders cost no file access.
  if (name != "Conversations") return false;
  auto marker = open_regular_file_nofollow_at(parent_dir, resource_files::kMarkerName, resource_files::kMarkerName);
  if (!marker) return false;
  char buf[128];
  std::size_t got = 0;
  // One read may return fewer bytes than asked, so reading goes on until the end of the file or a
  // full buffer.
  while (got < sizeof buf) {
    ssize_t n = ::read(marker->get(), buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    // A marker that cannot be read whole proves nothing, even when what
    // came before the failure matched.
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return std::string_view(buf, got) == resource_files::kMarkerContent;
}

bool is_conversation_directory(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  if (parent.empty() || parent == path) return false;
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  return is_conversation_directory_at(dir.get(), path.filename().native());
}

}  // namespace velmar
