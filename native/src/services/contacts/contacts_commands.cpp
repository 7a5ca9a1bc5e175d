/*
 * Answers the five contacts commands. Four of them wrap a single bridge call as work for
 * contacts_call, which runs it through run_contacts_task and lets a reply function turn the value
 * into the command's answer. Arguments are checked before any work is queued. contacts_open takes
 * another path: it uses no ContactsService and hands a link to the launcher in a pool task.
 */
#include "services/contacts/contacts_commands.hpp"

#include "fs/launcher.hpp"
#include "fs/pool_task.hpp"
#include "services/contacts/contacts_bridge.hpp"
#include "services/contacts/contacts_records.hpp"
#include "services/contacts/contacts_service.hpp"

namespace velmar::services {
namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using ContactsTable = bridge::ContactsEntries;

// Every argument of a co_await below is a named value: GCC 12 destroys the
// temporaries of a co_await expression twice.
template <class T, class Reply>
boost::asio::awaitable<Answer> contacts_call(CommandContext& ctx, const char* command, const char* label_text,
                                             ContactsWork<T> work, Reply reply) {
  auto service = ctx.states().try_get<ContactsService>();
  if (!service)
    co_return answer_error(NativeError::unsupported(std::string(command) + " is not available in this build"));
  std::string label = label_text;
  auto value = co_await run_contacts_task<T>(ctx, std::move(service), std::move(label), std::move(work));
  // Bridge failures, timeouts and failed tasks all arrive here as one NativeError, so reply runs
  // only when there is a value.
  if (!value) co_return answer_error(value.error());
  co_return reply(std::move(*value));
}

boost::asio::awaitable<Answer> contacts_status(CommandContext& ctx, CommandArgs) {
  ContactsWork<std::string> work = [](const ContactsTable& e) { return contacts::bridge::status(e); };
  co_return co_await contacts_call<std::string>(ctx, "contacts_status", "Contacts authorization", std::move(work), [](std::string word) -> Answer { return Json(std::move(word)); });
}

boost::asio::awaitable<Answer> contacts_request_access(CommandContext& ctx, CommandArgs) {
  // The entry answers a plain bool without a message: false is an ordinary value for the page, not
  // an error.
  ContactsWork<bool> work = [](const ContactsTable& e) -> Result<bool, std::string> { return e.request_access(); };
  co_return co_await contacts_call<bool>(ctx, "contacts_request_access", "Contacts access request", std::move(work),
      [](bool granted) -> Answer { return Json(granted); });
}

boost::asio::awaitable<Answer> contacts_search(CommandContext& ctx, CommandArgs args) {
  auto query = args.text("query");
  // The limit counts bytes, not characters: 256 bytes pass and 257 fail, so a query of two-byte
  // letters is full at 128 of them. An empty query passes this check.
  if (query.size() > kMaxContactQuery || query.find('\0') != std::string::npos)
    co_return answer_error(NativeError::invalid("Contact search is too long"));
  // The query is captured by value because the work can outlast this coroutine: after a timeout
  // the bridge call still goes on.
  ContactsWork<std::string> work = [query](const ContactsTable& e) { return contacts::bridge::search(e, query, kContactSearchLimit); };
  co_return co_await contacts_call<std::string>(ctx, "contacts_search", "Contact search", std::move(work), [](std::string text) -> Answer {
        // Decoding happens after the task has ended, so it does not hold the address-book lock.
        // Text that does not decode is reported as an error, never as an empty list.
        auto contacts = parse_contact_list(text);
        if (!contacts) return answer_error(NativeError::io_message("Decode contacts", std::nullopt, contacts.error()));
        Json list = Json::array();
        for (const auto& contact : *contacts) list.push_back(to_json(contact));
        return list;
      });
}

boost::asio::awaitable<Answer> contacts_create(CommandContext& ctx, CommandArgs args) {
  auto contact = new_contact_from(args.json("contact"));
  // Refused like any argument of the wrong shape, before the command runs.
  if (!contact) co_return catalogue::answer_error_text("invalid args `contact` for command `contacts_create`: " + contact.error());
  if (auto valid = validate_new_contact(*contact); !valid) co_return answer_error(valid.error());
  auto fields = fields_json(*contact);
  ContactsWork<std::string> work = [fields](const ContactsTable& e) { return contacts::bridge::create(e, fields); };
  co_return co_await contacts_call<std::string>(ctx, "contacts_create", "Create contact", std::move(work), [](std::string text) -> Answer {
        // The bridge has already answered at this point, so a decode error does not mean that no
        // contact was created.
        auto created = parse_contact(text);
        if (!created) return answer_error(NativeError::io_message("Decode contact", std::nullopt, created.error()));
        return to_json(*created);
      });
}

boost::asio::awaitable<Answer> contacts_open(CommandContext& ctx, CommandArgs args) {
  auto id = args.text("id");
  // The identifier is put into the link unescaped. This check keeps out slashes, question marks,
  // hash signs and percent signs, which would change how the link is read.
  if (!is_contact_identifier(id)) co_return answer_error(NativeError::invalid("Not a contact identifier"));
  auto launcher = ctx.states().try_get<Launcher>();
  auto open = [launcher, id]() -> Result<Json, NativeError> {
    // A missing launcher is reported from inside the job, in the same error form as a failed open.
    if (!launcher) return fail(contacts_error("Open contact", "No application opens contacts on this system"));
    auto opened = launcher->open("addressbook://" + id, false, std::nullopt);
    if (!opened) return fail(contacts_error("Open contact", opened.error()));
    return Json(nullptr);
  };
  std::string task = "Open contact";
  co_return co_await answer_from_pool(ctx, std::move(task), std::move(open));
}

}  // namespace

bool is_contact_identifier(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    // Plain range tests do not depend on the locale, and the bytes of non-ASCII letters fall
    // outside all of them. For example, "12AB-7:x" passes, while "a/b" and "a b" do not.
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
    if (!allowed) return false;
  }
  return true;
}

void register_contacts_handlers(catalogue::HandlerTable& table) {
  using catalogue::CommandId;
  table.task(CommandId::contacts_status, contacts_status);
  table.task(CommandId::contacts_request_access, contacts_request_access);
  table.task(CommandId::contacts_search, contacts_search);
  table.task(CommandId::contacts_create, contacts_create);
  table.task(CommandId::contacts_open, contacts_open);
}

}  // namespace velmar::services
