#pragma once
// Verification sheets opened at start for the end-to-end tests: when
// VELMAR_TEST_SHEET_REQUEST names a JSON file {"text", "code", "count"}, the
// app asks for that comparison once setup is done, `count` times one after
// another, and after each answer writes the outcomes so far beside the file
// ("<file>.outcome": [{"outcome", "code"}, ...]).
namespace velmar::test_hooks {

void install_sheet_request_from_environment();

}  // namespace velmar::test_hooks
