#include "fs/directory_listing.hpp"

#include <fcntl.h>

#include "fs/listing_walk.hpp"
#include "support/json_text.hpp"
#include "support/large_buffer.hpp"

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
    if (!entry.token.empty()) node.entry_token = std::move(entry.token);
  }
  return nodes;
}

// The text's length but for escapes, so that it is written into one buffer.
std::size_t text_size(const ListedFolder& folder) {
  std::size_t size = 2;
  for (const ListedEntry& entry : folder.entries) {
    size += 96 + folder.path.size() + 2 * entry.name.size() + entry.token.size();
    if (entry.children) size += text_size(*entry.children);
  }
  return size;
}

// Writes what to_json(to_nodes(folder)).dump() writes. A path is its
// folder's path and separator, then the name: each is escaped once per
// folder or entry ('/' ends one escape cleanly, and names are UTF-8).
void append_folder(std::string& out, const ListedFolder& folder, std::string& name_text) {
  std::string folder_text;
  append_json_string(folder_text, listed_path(folder, ""));
  folder_text.pop_back();  // its closing quote: the name follows
  out += '[';
  bool first = true;
  for (const ListedEntry& entry : folder.entries) {
    if (entry.conversation) continue;
    if (!first) out += ',';
    first = false;
    name_text.clear();
    append_json_string(name_text, entry.name);
    out += "{\"name\":";
    out += name_text;
    out += ",\"path\":";
    out += folder_text;
    out.append(name_text, 1);
    out += entry.folder ? ",\"type\":\"folder\"" : ",\"type\":\"file\"";
    if (entry.children) {
      out += ",\"children\":";
      append_folder(out, *entry.children, name_text);
    }
    if (!entry.token.empty()) {
      out += ",\"entryToken\":";
      append_json_string(out, entry.token);
    }
    out += '}';
  }
  out += ']';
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

Result<std::string, NativeError> read_directory_tree_text(const GrantedPath& folder, bool include_hidden) {
  VELMAR_TRY(auto top, walk_granted(folder, include_hidden));
  std::string out, name_text;
  reserve_large(out, text_size(*top));
  append_folder(out, *top, name_text);
  return out;
}

}  // namespace velmar
