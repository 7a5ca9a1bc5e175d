// The command bridge: fetch POSTs from app pages to velmar-ipc://localhost/<name>.
#include <openssl/crypto.h>

#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/shell/gtk_shell.hpp"
#include "app/shell/scheme_response.hpp"
#include "bridge/answer_body.hpp"
#include "catalogue/catalogue.hpp"
#include "config/app_config.hpp"
#include "platform/main_loop.hpp"

namespace velmar::app {

namespace {
SchemeResponse json_answer(catalogue::Answer answer) {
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
  // The invoke key is a secret of this launch: a mismatch names only the caller.
  if (!same_key(scheme_request_header(request, "X-Velmar-Invoke-Key"), invoke_key_)) {
    std::fprintf(stderr, "Velmar: dropped a command request with a wrong invoke key from webview %s\n",
                 caller->label.c_str());
    fail_scheme_request(request, "not answered");
    return;
  }
  std::string name = command_name(request);
  const char* origin = scheme_request_header(request, "Origin");
  const bool local = origin && config::kAppOrigin == origin && shows_app_origin(caller->view);
  if (!local || !catalogue::command_allowed(name, caller->label)) {
    finish_scheme_request(request, json_answer(catalogue::answer_error_text("Command " + name + " not allowed by ACL")));
    return;
  }
  const char* type = scheme_request_header(request, "Content-Type");
  const bool text_and_header = type && std::string_view(type).starts_with(bridge::kRawTextType);
  g_object_ref(request);
  std::string label = caller->label;
  read_scheme_body(request, [this, request, label, name = std::move(name), text_and_header](std::string body,
                                                                                           bool ok) mutable {
    if (!ok) {
      fail_scheme_request(request, "request body could not be read");
      g_object_unref(request);
      return;
    }
    // Before any parse: what a main-thread command may not take is
    // refused whatever its bytes are.
    if (auto refused = catalogue::refuse_oversized_arguments(name, body.size())) {
      finish_scheme_request(request, json_answer(answer_error(*refused)));
      g_object_unref(request);
      return;
    }
    auto run = [this, request, label, name](catalogue::Payload payload) {
      // The view may have gone while the body was parsed.
      const View* v = find_view_by_label(label);
      if (!v) fail_scheme_request(request, "the calling view has closed");
      else run_ipc(request, *v, name, std::move(payload));
      g_object_unref(request);
    };
    // A command that runs on a worker parses its own body there; the
    // main thread's are parsed here, a large one off the main thread.
    if (catalogue::runs_on_worker(name))
      ipc_queue_.submit_unparsed(std::move(body), text_and_header, std::move(run));
    else
      ipc_queue_.submit(std::move(body), text_and_header, std::move(run));
  });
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

void GtkShell::run_ipc(WebKitURISchemeRequest* request, const View& caller, std::string name,
                       catalogue::Payload payload) {
  if (name.rfind("plugin:", 0) == 0) {
    finish_scheme_request(request, json_answer(handle_plugin(name, catalogue::parsed_payload(std::move(payload)), caller)));
    return;
  }
  g_object_ref(request);
  auto respond = [request, id = answer_id(request)](catalogue::Answer answer) {
    // Answers of task commands arrive on worker threads: they are turned
    // into text there (tens of MiB take a noticeable time), and the main
    // thread only hands the finished bytes to the page.
    SchemeResponse response = json_answer(std::move(answer));
    GVariant* script = !id.empty() && goes_by_script(response) ? script_answer(id, response) : nullptr;
    post_main([request, script, response = std::move(response)]() mutable {
      if (!script) {
        finish_scheme_request(request, std::move(response));
      } else {
        // Answers carry document text: only a page of the app may see them.
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        const bool shown = view && shows_app_origin(view);
        if (shown)
          webkit_web_view_call_async_javascript_function(view, kReceiveScriptAnswer, -1, script, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr);
        g_variant_unref(script);
        if (shown) finish_scheme_request(request, std::move(response));
        else fail_scheme_request(request, "the calling page has gone");
      }
      g_object_unref(request);
    });
  };
  catalogue::Request req{std::move(name), std::move(payload), caller.window_label};
  const std::string requested = req.name;
  if (!app_.dispatcher().dispatch(std::move(req), respond))
    respond(catalogue::answer_error_text("Command " + requested + " not found"));
}

}  // namespace velmar::app
