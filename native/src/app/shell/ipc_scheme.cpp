// The command bridge: fetch POSTs from app pages to velmar-ipc://localhost/<name>,
// and what both ways of sending a command share: the checks and the dispatch.
#include <openssl/crypto.h>

#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstring>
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

// The page's id for this request's answer (digits), or empty.
std::string answer_id(WebKitURISchemeRequest* request) {
  const char* id = scheme_request_header(request, "X-Velmar-Answer-Id");
  const std::string_view text = id ? id : "";
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string_view::npos) return {};
  return std::string(text);
}

// A JSON text long enough to gain from going as a script call's argument,
// which takes UTF-8 without NUL (as every JSON text the bridge writes is).
bool goes_by_script(const SchemeResponse& r) {
  if (!r.tail.empty() || r.body.size() < bridge::kScriptAnswerBytes) return false;
  if (r.content_type != "application/json" && r.content_type != bridge::kPackedListingType) return false;
  return std::memchr(r.body.data(), 0, r.body.size()) == nullptr &&
         g_utf8_validate_len(r.body.data(), static_cast<gssize>(r.body.size()), nullptr);
}

// The script call's body: its arguments are its variables.
constexpr const char* kReceiveScriptAnswer =
    "const internals = window.__VELMAR_INTERNALS__; if (internals) internals.__answer(id, ok, type, text);";

// The arguments of the script call that hands the body to the page, with
// whether the command succeeded; the response is left an empty one saying
// so. The page matches the two by the answer id. Made off the main thread:
// checking and wrapping a large body takes a millisecond or more.
GVariant* script_answer(const std::string& id, SchemeResponse& r) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_string(id.c_str()));
  // A number: the script call drops boolean arguments.
  g_variant_builder_add(&args, "{sv}", "ok", g_variant_new_int32(r.status == 200 ? 1 : 0));
  g_variant_builder_add(&args, "{sv}", "type", g_variant_new_string(r.content_type.c_str()));
  // The string's own bytes and the NUL after them, released with the value.
  auto* text = new std::string(std::move(r.body));
  g_variant_builder_add(&args, "{sv}", "text",
                        g_variant_new_from_data(G_VARIANT_TYPE_STRING, text->c_str(), text->size() + 1, TRUE,
                                                [](gpointer p) { delete static_cast<std::string*>(p); }, text));
  std::erase_if(r.headers, [](const auto& h) { return h.first == "Content-Type"; });
  r.content_type = bridge::kScriptAnswerType;
  r.headers.emplace_back("Content-Type", r.content_type);
  r.body = std::string();
  return g_variant_ref_sink(g_variant_builder_end(&args));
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
                 {"Access-Control-Allow-Headers", "Content-Type, X-Velmar-Invoke-Key, X-Velmar-Answer-Id"}};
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
              },
              answer_id(request),
              [request](GVariant* script) {
                // Answers carry document text: only a page of the app may see them.
                WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
                if (!view || !shows_app_origin(view)) return false;
                webkit_web_view_call_async_javascript_function(view, kReceiveScriptAnswer, -1, script, nullptr, nullptr,
                                                               nullptr, nullptr, nullptr);
                return true;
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
  auto to_page = std::make_shared<Reply>(std::move(reply));
  auto respond = [to_page](catalogue::Answer outcome) {
    // Answers of task commands arrive on worker threads: they are turned
    // into text there (tens of MiB take a noticeable time), and the main
    // thread only hands the finished bytes to the page.
    SchemeResponse response = command_answer(std::move(outcome));
    GVariant* script =
        !to_page->answer_id.empty() && goes_by_script(response) ? script_answer(to_page->answer_id, response) : nullptr;
    if (to_page->prepare) to_page->prepare(response);
    post_main([to_page, script, response = std::move(response)]() mutable {
      if (!script) {
        to_page->answer(std::move(response));
        return;
      }
      const bool called = to_page->call_page(script);
      g_variant_unref(script);
      if (called) to_page->answer(std::move(response));
      else to_page->refuse("the calling page has gone");
    });
  };
  catalogue::Request req{std::move(name), std::move(payload), caller.window_label};
  const std::string requested = req.name;
  if (!app_.dispatcher().dispatch(std::move(req), respond))
    respond(catalogue::answer_error_text("Command " + requested + " not found"));
}

}  // namespace velmar::app
