/*
 * Runs verification sheets from a JSON request and records their answers. Installing only
 * registers request_sheets; once the app calls it, it parses the request, looks up the sheet host
 * and hands the waiting to a detached thread. That thread asks for one sheet at a time and
 * rewrites the outcome file after each answer.
 */
#include "test_hooks/app/sheet_request.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/sheet_test_seam.hpp"
#include "device_verification_ui/native_prompt.hpp"
#include "support/json.hpp"

namespace velmar::test_hooks {

namespace {

using namespace device_verification_ui;

std::string request_file() {
  const char* path = std::getenv("VELMAR_TEST_SHEET_REQUEST");
  return path ? path : "";
}

void write_outcomes(const std::string& path, const Json& outcomes) {
  // Written whole, then renamed: the test never reads half a record.
  const std::string partial = path + ".outcome.partial";
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the rename.
  std::ofstream(partial) << outcomes.dump();
  std::rename(partial.c_str(), (path + ".outcome").c_str());
}

Json outcome_record(const NativeUiOutcome& outcome) {
  Json record = Json::object();
  record["outcome"] = outcome.kind == NativeUiOutcome::Kind::Approved    ? "approved"
                      : outcome.kind == NativeUiOutcome::Kind::Cancelled ? "cancelled"
                                                                         : "failed";
  // The key is present in each record; it is null unless the outcome carries an approval.
  record["code"] = outcome.approval ? Json(code_hex(outcome.approval->code)) : Json(nullptr);
  return record;
}

// One request; the answer, or Failed when it could not be made.
NativeUiOutcome ask(const std::shared_ptr<SheetHost>& host, const CodeBytes& code, const std::string& text) {
  // The same id serves each request, so repeated sheets share id, code and text.
  constexpr ItemId kCeremony{0x3f, 0x5e, 0x11, 0x02, 0x7c, 0xd4, 0x4a, 0x90,
                             0xb1, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  auto content = NativeDialogContent::verification(kCeremony, code, text);
  if (!content) return NativeUiOutcome::failed();
  auto prompt = NativePrompt::start(host, std::move(content).value());
  if (!prompt) return NativeUiOutcome::failed();
  return std::move(prompt).value().wait();
}

void request_sheets(app::App& app) {
  const std::string path = request_file();
  std::stringstream bytes;
  bytes << std::ifstream(path).rdbuf();
  const Json request = Json::parse(bytes.str(), nullptr, false);
  const auto host = app.states().try_get<SheetHost>();
  const auto code = request.is_object() && request.value("code", Json()).is_string()
                        ? code_from_hex(request["code"].get<std::string>())
                        : std::nullopt;
  // The order of these tests matters: code is set only when the request is an object, so value()
  // is not reached on other JSON, where it would throw. An unusable request still leaves one
  // failed record for the test to find.
  if (!host || !code || !request.value("text", Json()).is_string()) {
    write_outcomes(path, Json::array({outcome_record(NativeUiOutcome::failed())}));
    return;
  }
  // A missing count means one sheet; with zero or less the loop does not run and no outcome file
  // is written.
  const int count = request.value("count", 1);
  // Each wait ends with its sheet, at the latest when the window closes.
  std::thread([path, host, code = *code, text = request["text"].get<std::string>(), count] {
    // The thread works on its own copies, because request_sheets returns while sheets are still
    // open.
    Json outcomes = Json::array();
    for (int i = 0; i < count; ++i) {
      outcomes.push_back(outcome_record(ask(host, code, text)));
      // With a count of 3 the file holds one, then two, then three records.
      write_outcomes(path, outcomes);
    }
  }).detach();
}

}  // namespace

void install_sheet_request_from_environment() {
  if (!request_file().empty()) app::sheet_request_for_tests = &request_sheets;
}

}  // namespace velmar::test_hooks
