#include "transfer/path_mapping.hpp"

#include <algorithm>

#include "transfer/portable_paths.hpp"

namespace velmar::transfer {

std::string join_shown_path(std::string_view base, std::string_view name) {
  std::string head(base);
  while (head.size() > 1 && head.back() == '/') head.pop_back();
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (head.empty()) return std::string(name);
  if (name.empty()) return head;
  return head == "/" ? "/" + std::string(name) : head + "/" + std::string(name);
}

Result<Ok, NativeError> PathMapping::add(std::string_view source, const std::string& destination) {
  if (source.empty() || destination.empty())
    return fail(NativeError::invalid("Transfer path mappings require non-empty source and destination paths"));
  const std::string key = source_path_key(source);
  if (auto found = sources_.find(key); found != sources_.end()) {
    if (found->second.destination != destination)
      return fail(NativeError::invalid("Transfer source has conflicting destinations: " + std::string(source)));
    return Ok{};
  }
  sources_.emplace(key, Source{normalized_source_path(source), destination, sources_.size()});
  return Ok{};
}

std::optional<std::string> PathMapping::map(std::string_view path) const {
  if (path.empty()) return std::nullopt;
  const std::string key = source_path_key(path);
  const Source* best = nullptr;
  // Where the rest of the path begins, as the ordinal of its slash (one
  // past the last for none): the path's own form is cut at its slash of that
  // ordinal, never at a byte count of the key, since lower case may change
  // the length of the letters before it.
  std::size_t best_slashes = 0;
  const auto consider = [&](std::size_t length, std::size_t slashes) {
    auto found = sources_.find(key.substr(0, length));
    if (found == sources_.end()) return;
    const Source& s = found->second;
    if (!best || s.form.size() > best->form.size() || (s.form.size() == best->form.size() && s.order < best->order)) {
      best = &s;
      best_slashes = slashes;
    }
  };
  const std::size_t all = static_cast<std::size_t>(std::count(key.begin(), key.end(), '/'));
  consider(key.size(), all + 1);
  std::size_t slashes = 0;
  for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
    ++slashes;
    if (slash > 0) consider(slash, slashes);
    consider(slash + 1, slashes);
  }
  if (!best) return std::nullopt;
  const std::string form = normalized_source_path(path);
  std::size_t at = std::string::npos;
  for (std::size_t seen = 0, from = 0; seen < best_slashes; ++seen, from = at + 1)
    if ((at = form.find('/', from)) == std::string::npos) break;
  std::string_view rest = at == std::string::npos ? std::string_view() : std::string_view(form).substr(at);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest.empty() ? best->destination : join_shown_path(best->destination, rest);
}

}  // namespace velmar::transfer
