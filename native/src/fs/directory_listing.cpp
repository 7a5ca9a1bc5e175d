#include "fs/directory_listing.hpp"

#include <fcntl.h>

#include <algorithm>

#include "fs/listing_walk.hpp"
#include "support/large_buffer.hpp"
#include "support/utf8.hpp"

namespace velmar {

// The keys in the order the page and the stored answers know; the texts are
// moved rather than copied, and each object is sized once.
Json to_json(FileNode&& n) {
  Json j = Json::object();
  auto& fields = j.get_ref<Json::object_t&>();
  fields.reserve(5);
  fields.emplace_back("name", std::move(n.name));
  fields.emplace_back("path", std::move(n.path));
  fields.emplace_back("type", n.folder ? "folder" : "file");
  if (n.children) fields.emplace_back("children", to_json(std::move(*n.children)));
  if (n.entry_token) fields.emplace_back("entryToken", std::move(*n.entry_token));
  return j;
}

Json to_json(std::vector<FileNode>&& nodes) {
  Json list = Json::array();
  auto& items = list.get_ref<Json::array_t&>();
  items.reserve(nodes.size());
  for (auto& n : nodes) items.push_back(to_json(std::move(n)));
  return list;
}

namespace {

std::vector<FileNode> to_nodes(ListedFolder& folder) {
  std::vector<FileNode> nodes;
  nodes.reserve(folder.entries.size());
  for (ListedEntry& entry : folder.entries) {
    if (entry.conversation) continue;
    FileNode& node = nodes.emplace_back();
    node.path = listed_path(folder, entry.name);
    node.name = std::move(entry.name);
    node.folder = entry.folder;
    if (entry.children) node.children = to_nodes(*entry.children);
    if (entry.token) node.entry_token = std::string(entry.token->data(), entry.token->size());
  }
  return nodes;
}

// The text's exact length: nothing in it is escaped.
std::size_t packed_size(const ListedFolder& folder) {
  std::size_t size = 1;
  for (const ListedEntry& entry : folder.entries) {
    if (entry.conversation) continue;
    size += entry.name.size() + (entry.token ? entry.token->size() : 0) + 3;
    if (entry.children) size += packed_size(*entry.children);
  }
  return size;
}

// Each entry as its name, then its kind and token, a folder's followed by
// its own list; every item ends in '/', which no name holds, and a list
// with an empty item. The page makes each path from its folder's path and
// the name.
void append_packed(std::string& out, const ListedFolder& folder) {
  for (const ListedEntry& entry : folder.entries) {
    if (entry.conversation) continue;
    out += entry.name;
    out += '/';
    out += entry.children ? 'd' : 'f';
    if (entry.token) out.append(entry.token->data(), entry.token->size());
    out += '/';
    if (entry.children) append_packed(out, *entry.children);
  }
  out += '/';
}

Result<std::unique_ptr<ListedFolder>, NativeError> walk_granted(const GrantedPath& folder, bool include_hidden) {
  VELMAR_TRY(UniqueFd fd, open_granted_directory(folder));
  return walk_listing(fd.get(), folder.path.native(), include_hidden);
}

}  // namespace

Result<std::vector<FileNode>, NativeError> read_directory_tree(const GrantedPath& folder, bool include_hidden) {
  VELMAR_TRY(auto top, walk_granted(folder, include_hidden));
  return to_nodes(*top);
}

Result<std::string, NativeError> read_directory_tree_packed(const GrantedPath& folder, bool include_hidden) {
  VELMAR_TRY(auto top, walk_granted(folder, include_hidden));
  // The prefix of every path in the top folder, as the page would decode
  // it: an invalid sequence never takes in a '/', so the page finds the
  // prefix's end by counting them.
  const std::string prefix = lossy_utf8(listed_path(*top, ""));
  const std::string slashes = std::to_string(std::ranges::count(prefix, '/'));
  std::string out;
  reserve_large(out, slashes.size() + 1 + prefix.size() + packed_size(*top));
  out += slashes;
  out += '/';
  out += prefix;
  append_packed(out, *top);
  return out;
}

}  // namespace velmar
