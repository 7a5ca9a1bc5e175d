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
  const auto consider = [&](const std::string& candidate) {
    auto found = sources_.find(candidate);
    if (found == sources_.end()) return;
    const Source& s = found->second;
    if (!best || s.form.size() > best->form.size() || (s.form.size() == best->form.size() && s.order < best->order))
      best = &s;
  };
  consider(key);
  for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
    if (slash > 0) consider(key.substr(0, slash));
    consider(key.substr(0, slash + 1));
  }
  if (!best) return std::nullopt;
  const std::string form = normalized_source_path(path);
  std::string_view rest = std::string_view(form).substr(std::min(best->form.size(), form.size()));
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest.empty() ? best->destination : join_shown_path(best->destination, rest);
}

}  // namespace velmar::transfer
