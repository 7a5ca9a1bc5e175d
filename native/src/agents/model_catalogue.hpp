#pragma once
// The models the interface offers per agent program: fixed lists for
// Claude, Gemini and Grok, and for Codex the program's own model cache on
// disk. Nothing here fails: a cache that cannot be used gives an empty list.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/provider.hpp"
#include "support/json.hpp"

namespace velmar::agents {

struct ModelOption {
  std::string id;
  std::string label;
  std::vector<std::string> efforts;
  std::optional<std::string> default_effort;
  Json to_json() const;
};

struct Catalogue {
  std::vector<ModelOption> models;
  std::optional<std::string> note;
};

// A model id an agent may be given: 1 to 128 bytes, an ASCII letter or
// digit, then ASCII letters, digits and . _ - / : (whatever the locale).
bool valid_model_id(std::string_view id);
// An effort a model may list; "auto" is never one.
bool valid_effort(std::string_view name);
// The efforts a Claude model accepts, by exact id; none for others.
std::vector<std::string> anthropic_efforts(std::string_view model);
Catalogue catalogue(Provider provider);

// The Codex list read from one models_cache.json (exposed for tests).
Catalogue codex_catalogue_from(const std::optional<std::string>& codex_home);

}  // namespace velmar::agents
