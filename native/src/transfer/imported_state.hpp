#pragma once
// The archive's app state at the places its import makes: every key that
// holds paths is named with the shape it has; a path the archive does not
// declare is dropped with the entry that holds it, so nothing of the other
// computer's library survives by accident, nor any Skool sign-in it
// carries. Done here, where the checked
// manifest already is, rather than sending it to the page and the rewritten
// state back.
#include <string_view>

#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "transfer/manifest.hpp"

namespace velmar::transfer {

// `state` is the archive's app state as parse_app_state_text_in_order
// accepted it; `import_root` the folder the import makes, as paths are shown.
Result<Json, NativeError> imported_app_state(Json state, const TransferManifest& manifest, std::string_view import_root);

// The counts the question before an import names.
struct ImportQuestionCounts {
  std::size_t documents = 0;
  std::size_t placeholders = 0;  // linked local items that become placeholders
  std::size_t reconnecting = 0;  // linked Markdown references that reconnect
};
ImportQuestionCounts import_question_counts(const TransferManifest& manifest);

}  // namespace velmar::transfer
