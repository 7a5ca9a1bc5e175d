// Commands the page sends as script messages, "key \n name \n body", answered
// with "status \n content type \n body". A message crosses from the page's
// process to this one and back, where a fetch of the command scheme also
// passes through the network process: a small command's round trip takes
// about half as long. Bodies sent as their own bytes, and large ones, still
// come by fetch (ipc_scheme.cpp), which streams them.
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/command_answer.hpp"
#include "app/shell/gtk_shell.hpp"
#include "app/shell/invoke_text.hpp"
#include "app/shell/scheme_response.hpp"
#include "catalogue/catalogue.hpp"
#include "support/utf8.hpp"

namespace velmar::app {

namespace {

std::optional<InvokeMessage> parse_message(JSCValue* message) {
  if (!message || !jsc_value_is_string(message)) return std::nullopt;
  g_autofree char* raw = jsc_value_to_string(message);
  if (!raw) return std::nullopt;
  return parse_invoke_text(raw, kMaxCommandBody);
}

// Marks a response whose body is already the reply's whole text.
constexpr std::string_view kReplyText = "reply text";

// The answer as one text, "status \n content type \n body". Its parts are
// UTF-8 already (the large text is sent raw only when it is); a body that is
// not is given the replacements a fetch's decoding would have made.
void make_reply_text(SchemeResponse& response) {
  if (response.content_type == kReplyText) return;
  std::string text = std::to_string(response.status);
  text.reserve(text.size() + response.content_type.size() + 2 + response.body.size() + response.tail.size());
  text.append(1, '\n').append(response.content_type).append(1, '\n');
  text.append(is_valid_utf8(response.body) ? response.body : lossy_utf8(response.body));
  text.append(response.tail);
  response.body = std::move(text);
  response.tail = {};
  response.content_type = kReplyText;
}

// Handed over without another copy.
void send_answer(WebKitScriptMessageReply* reply, JSCContext* context, SchemeResponse response) {
  make_reply_text(response);
  auto* text = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer owned) { delete static_cast<std::string*>(owned); }, text);
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  g_bytes_unref(bytes);
}

}  // namespace

void GtkShell::handle_invoke_message(const std::string& label, JSCValue* message, WebKitScriptMessageReply* reply) {
  const View* caller = find_view_by_label(label);
  auto parsed = parse_message(message);
  if (!caller || !parsed) {
    webkit_script_message_reply_return_error_message(reply, caller ? "malformed command" : "unknown caller");
    return;
  }
  if (!accepts_commands_from(*caller, parsed->key.c_str())) {
    webkit_script_message_reply_return_error_message(reply, "not answered");
    return;
  }
  JSCContext* context = jsc_value_get_context(message);
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  Reply to_page{[reply, context](SchemeResponse response) {
                  send_answer(reply, context, std::move(response));
                  webkit_script_message_reply_unref(reply);
                  g_object_unref(context);
                },
                [reply, context](const char* why) {
                  webkit_script_message_reply_return_error_message(reply, why);
                  webkit_script_message_reply_unref(reply);
                  g_object_unref(context);
                },
                {},
                {},
                make_reply_text};
  // A message has no origin of its own: what sends it is the page the view shows.
  if (!shows_app_origin(caller->view) || !catalogue::command_allowed(parsed->name, caller->label)) {
    to_page.answer(command_answer(catalogue::answer_error_text("Command " + parsed->name + " not allowed by ACL")));
    return;
  }
  accept_command(*caller, std::move(parsed->name), std::move(parsed->body), false, std::move(to_page));
}

}  // namespace velmar::app
