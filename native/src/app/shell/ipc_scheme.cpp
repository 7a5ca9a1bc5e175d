// The command bridge: fetch POSTs from app pages to velmar-ipc://localhost/<name>,
// and what both ways of sending a command share: the checks and the dispatch.
#include <openssl/crypto.h>

#include <boost/asio/post.hpp>
#include <cstdio>
#include <exception>

#include "app/shell/command_answer.hpp"
#include "app/shell/gtk_shell.hpp"
#include "app/shell/scheme_response.hpp"
#include "bridge/answer_body.hpp"
#include "catalogue/catalogue.hpp"
#include "config/app_config.hpp"
#include "platform/main_loop.hpp"

namespace velmar::app {

SchemeResponse command_answer(catalogue::Answer answer) {
  SchemeResponse r;
  r.status = answer.ok() ? 200 : 422;
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(config::kAppOrigin));
  bridge::AnswerBody body = bridge::answer_body(answer.ok() ? std::move(answer).value() : std::move(answer).error());
  // The page reads the raw form's type from the headers.
  if (body.content_type != "application/json") r.headers.emplace_back("Content-Type", body.content_type);
  r.content_type = std::move(body.content_type);
  r.body = std::move(body.head);
  r.tail = std::move(body.text);
  return r;
}

namespace {

bool same_key(const char* got, const std::string& expected) {
  return got && std::strlen(got) == expected.size() && CRYPTO_memcmp(got, expected.data(), expected.size()) == 0;
}

std::string command_name(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string name = path && *path == '/' ? path + 1 : (path ? path : "");
  g_autofree char* decoded = g_uri_unescape_string(name.c_str(), nullptr);
  return decoded ? decoded : name;
}
}  // namespace

bool GtkShell::accepts_commands_from(const View& caller, const char* key) const {
  // The invoke key is a secret of this launch: a mismatch names only the caller.
  if (same_key(key, invoke_key_)) return true;
  std::fprintf(stderr, "Velmar: dropped a command request with a wrong invoke key from webview %s\n",
               caller.label.c_str());
  return false;
}

void GtkShell::handle_ipc_request(WebKitURISchemeRequest* request) {
  WebKitWebView* source = webkit_uri_scheme_request_get_web_view(request);
  const View* caller = source ? find_view(source) : nullptr;
  if (!caller) {
    fail_scheme_request(request, "unknown caller");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::strcmp(method, "OPTIONS") == 0) {
    // CORS preflight of the bridge's own fetch: allow only the app origin.
    SchemeResponse r;
    r.status = 200;
    r.headers = {{"Access-Control-Allow-Origin", std::string(config::kAppOrigin)},
                 {"Access-Control-Allow-Methods", "POST"},
                 {"Access-Control-Allow-Headers", "Content-Type, X-Velmar-Invoke-Key"}};
    finish_scheme_request(request, std::move(r));
    return;
  }
  if (!accepts_commands_from(*caller, scheme_request_header(request, "X-Velmar-Invoke-Key"))) {
    fail_scheme_request(request, "not answered");
    return;
  }
  std::string name = command_name(request);
  const char* origin = scheme_request_header(request, "Origin");
  const bool local = origin && config::kAppOrigin == origin && shows_app_origin(caller->view);
  if (!local || !catalogue::command_allowed(name, caller->label)) {
    finish_scheme_request(request, command_answer(catalogue::answer_error_text("Command " + name + " not allowed by ACL")));
    return;
  }
  const char* type = scheme_request_header(request, "Content-Type");
  const bool text_and_header = type && std::string_view(type).starts_with(bridge::kRawTextType);
  g_object_ref(request);
  Reply reply{[request](SchemeResponse response) {
                finish_scheme_request(request, std::move(response));
                g_object_unref(request);
              },
              [request](const char* why) {
                fail_scheme_request(request, why);
                g_object_unref(request);
              }};
  std::string label = caller->label;
  read_scheme_body(request, [this, label, name = std::move(name), text_and_header,
                             reply = std::move(reply)](std::string body, bool ok) mutable {
    // The view may have gone while the body was read.
    const View* v = find_view_by_label(label);
    if (!ok) reply.refuse("request body could not be read");
    else if (!v) reply.refuse("the calling view has closed");
    else accept_command(*v, std::move(name), std::move(body), text_and_header, std::move(reply));
  });
}

void GtkShell::accept_command(const View& caller, std::string name, std::string body, bool text_and_header,
                              Reply reply) {
  // Before any parse: what a main-thread command may not take is
  // refused whatever its bytes are.
  if (auto refused = catalogue::refuse_oversized_arguments(name, body.size())) {
    reply.answer(command_answer(answer_error(*refused)));
    return;
  }
  auto run = [this, label = caller.label, name, reply = std::move(reply)](catalogue::Payload payload) mutable {
    // The view may have gone while the body was parsed.
    const View* v = find_view_by_label(label);
    if (!v) reply.refuse("the calling view has closed");
    else run_ipc(*v, std::move(name), std::move(payload), std::move(reply));
  };
  // A command that runs on a worker parses its own body there; the
  // main thread's are parsed here, a large one off the main thread.
  if (catalogue::runs_on_worker(name))
    ipc_queue_.submit_unparsed(std::move(body), text_and_header, std::move(run));
  else
    ipc_queue_.submit(std::move(body), text_and_header, std::move(run));
}

void GtkShell::parse_off_main(std::function<catalogue::Payload()> parse,
                              std::function<void(catalogue::Payload)> resume) {
  boost::asio::post(app_.runtime().blocking_pool(), [parse = std::move(parse), resume = std::move(resume)]() mutable {
    // Nothing may leave a pool thread, and the requests behind this one
    // wait for it: a body that cannot be parsed (no memory for it) is
    // answered as bytes that are not a JSON object.
    catalogue::Payload payload;
    try {
      payload = parse();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Velmar: a request body could not be parsed: %s\n", e.what());
      payload = catalogue::Payload{};
      payload.raw_bytes = true;
    }
    post_main([resume = std::move(resume), payload = std::move(payload)]() mutable { resume(std::move(payload)); });
  });
}

void GtkShell::run_ipc(const View& caller, std::string name, catalogue::Payload payload, Reply reply) {
  if (name.rfind("plugin:", 0) == 0) {
    reply.answer(command_answer(handle_plugin(name, catalogue::parsed_payload(std::move(payload)), caller)));
    return;
  }
  auto answer = std::make_shared<std::function<void(SchemeResponse)>>(std::move(reply.answer));
  auto respond = [answer](catalogue::Answer outcome) {
    // Answers of task commands arrive on worker threads: they are turned
    // into text there (tens of MiB take a noticeable time), and the main
    // thread only hands the finished bytes to the page.
    post_main([answer, response = command_answer(std::move(outcome))]() mutable { (*answer)(std::move(response)); });
  };
  catalogue::Request req{std::move(name), std::move(payload), caller.window_label};
  const std::string requested = req.name;
  if (!app_.dispatcher().dispatch(std::move(req), respond))
    respond(catalogue::answer_error_text("Command " + requested + " not found"));
}

}  // namespace velmar::app
