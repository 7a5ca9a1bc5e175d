/*
 * Answers the calendar commands with one flow: read and check any arguments, wrap one
 * `calendar_bridge` call in a `CalendarWork`, and pass it to `calendar_call`. That helper finds
 * the service, awaits `run_calendar_task` and lets a `reply` function shape the result for the
 * page. Because the checks come first, a bad value is reported as invalid even when no service is
 * registered. The work closures own copies of the values they need, so they do not depend on the
 * handler's locals.
 */
#include "services/calendar/calendar_commands.hpp"

#include "services/calendar/calendar_bridge.hpp"
#include "services/calendar/calendar_checks.hpp"
#include "services/calendar/calendar_records.hpp"
#include "services/calendar/calendar_service.hpp"

namespace velmar::services {
namespace {

using catalogue::Answer;
using catalogue::CommandArgs;
using catalogue::CommandContext;
using CalendarTable = bridge::CalendarEntries;

std::shared_ptr<CalendarService> calendar_service(CommandContext& ctx) {
  return ctx.states().try_get<CalendarService>();
}

Answer no_calendar(std::string_view command) {
  return answer_error(NativeError::unsupported(std::string(command) + " is not available in this build"));
}

// Runs one bridge call and hands its text to `reply`.
// Every argument of a co_await below is a named value: GCC 12 destroys the
// temporaries of a co_await expression twice.
template <class T, class Reply>
boost::asio::awaitable<Answer> calendar_call(CommandContext& ctx, const char* command, const char* label_text,
                                             CalendarWork<T> work, Reply reply) {
  // The service is looked up on each call, so one registered later is found without registering
  // the handlers again.
  auto service = calendar_service(ctx);
  if (!service) co_return no_calendar(command);
  std::string label = label_text;
  auto text = co_await run_calendar_task<T>(ctx, std::move(service), std::move(label), std::move(work));
  // `reply` runs only on success; a failed task ends here as the command's error.
  if (!text) co_return answer_error(text.error());
  co_return reply(std::move(*text));
}

// `parse` yields records or a message, and `decode_label` marks a failure as one of decoding, not
// of the bridge call. `to_json` is chosen by the record type, so one template serves both lists.
template <class Parse>
Answer decoded_list(std::string_view text, Parse parse, const char* decode_label) {
  auto records = parse(text);
  // One malformed record fails the whole list, so the page never gets a partial one; an empty
  // array gives `[]`.
  if (!records) return answer_error(NativeError::io_message(decode_label, std::nullopt, records.error()));
  Json list = Json::array();
  for (const auto& record : *records) list.push_back(to_json(record));
  return list;
}

// Wraps the text as a JSON string without parsing it, so even text that looks like JSON reaches
// the page as a string.
Answer json_text(std::string text) { return Json(std::move(text)); }
// These commands have no value to give, so success is null.
Answer null_reply(Ok) { return Json(nullptr); }

boost::asio::awaitable<Answer> check_calendar_authorization(CommandContext& ctx, CommandArgs) {
  CalendarWork<std::string> work = [](const CalendarTable& e) { return calendar_bridge::status(e); };
  co_return co_await calendar_call<std::string>(ctx, "check_calendar_authorization", "Calendar authorization", std::move(work), json_text);
}

boost::asio::awaitable<Answer> request_calendar_access(CommandContext& ctx, CommandArgs) {
  CalendarWork<bool> work = [](const CalendarTable& e) -> Result<bool, std::string> {
    // False from the entry is a successful answer, not an error.
    return calendar_bridge::request_access(e);
  };
  co_return co_await calendar_call<bool>(ctx, "request_calendar_access", "Calendar access request", std::move(work),
      [](bool granted) -> Answer { return Json(granted); });
}

boost::asio::awaitable<Answer> fetch_calendars(CommandContext& ctx, CommandArgs) {
  CalendarWork<std::string> work = [](const CalendarTable& e) { return calendar_bridge::fetch_calendars(e); };
  co_return co_await calendar_call<std::string>(ctx, "fetch_calendars", "Calendar list", std::move(work), [](std::string text) { return decoded_list(text, parse_calendar_list, "Decode Calendar list"); });
}

boost::asio::awaitable<Answer> fetch_events(CommandContext& ctx, CommandArgs args) {
  auto ids = args.texts("calendarIds");
  auto start = args.text("startDate");
  auto end = args.text("endDate");
  auto zone = args.text("timezone");
  // `VELMAR_TRY_VOID` leaves with a plain `return`, which a coroutine may not contain, so the
  // checks run in a lambda called at once. `co_return` then reports the failure outside it.
  auto checked = [&]() -> Checked {
    // The count is tested before the ids are walked. An empty list passes and goes to the bridge
    // as `[]`.
    if (ids.size() > kMaxCalendarIds) return fail(NativeError::invalid("Calendar fetch is limited to 128 calendar IDs"));
    for (const auto& id : ids) VELMAR_TRY_VOID(validate_calendar_value("Calendar ID", id, kMaxCalendarId));
    VELMAR_TRY_VOID(validate_calendar_timezone(zone));
    return validate_calendar_fetch_range(start, end);
  }();
  if (!checked) co_return answer_error(checked.error());
  CalendarWork<std::string> work = [ids, start, end, zone](const CalendarTable& e) { return calendar_bridge::fetch_events(e, ids, start, end, zone); };
  co_return co_await calendar_call<std::string>(ctx, "fetch_events", "Calendar event fetch", std::move(work), [](std::string text) { return decoded_list(text, parse_event_list, "Decode Calendar events"); });
}

boost::asio::awaitable<Answer> create_calendar_event(CommandContext& ctx, CommandArgs args) {
  // Positional initialisation: the order must match the fields of `NewCalendarEvent`. Most are
  // strings, so swapping two would compile and mix up the event.
  calendar_bridge::NewCalendarEvent event{args.text("title"), args.text("startDate"), args.text("endDate"),
                                          args.boolean("isAllDay"), args.text("timezone"),
                                          args.opt_text("calendarId").value_or(""),
                                          args.opt_text("location").value_or(""), args.opt_text("notes").value_or("")};
  auto checked = [&]() -> Checked {
    VELMAR_TRY_VOID(validate_calendar_value("Calendar event title", event.title, kMaxEventTitle));
    // Dates are checked for length and presence here, not parsed as in a fetch, so their format
    // and order are not tested.
    VELMAR_TRY_VOID(validate_calendar_dates(event.start_date, event.end_date));
    VELMAR_TRY_VOID(validate_calendar_timezone(event.timezone));
    // An absent calendar ID is empty text by now and passes.
    VELMAR_TRY_VOID(validate_calendar_value("Calendar ID", event.calendar_id, kMaxCalendarId));
    VELMAR_TRY_VOID(validate_calendar_value("Calendar event location", event.location, kMaxEventLocation));
    return validate_calendar_value("Calendar event notes", event.notes, kMaxEventNotes);
  }();
  if (!checked) co_return answer_error(checked.error());
  CalendarWork<std::string> work = [event](const CalendarTable& e) { return calendar_bridge::create_event(e, event); };
  co_return co_await calendar_call<std::string>(ctx, "create_calendar_event", "Calendar event creation", std::move(work), json_text);
}

boost::asio::awaitable<Answer> update_calendar_event(CommandContext& ctx, CommandArgs args) {
  auto id = args.text("eventId");
  auto title = args.text("title");
  auto start = args.text("startDate");
  auto end = args.text("endDate");
  const bool all_day = args.boolean("isAllDay");
  auto zone = args.text("timezone");
  auto checked = [&]() -> Checked {
    VELMAR_TRY_VOID(validate_calendar_value("Calendar event ID", id, kMaxEventId));
    VELMAR_TRY_VOID(validate_calendar_value("Calendar event title", title, kMaxEventTitle));
    VELMAR_TRY_VOID(validate_calendar_dates(start, end));
    VELMAR_TRY_VOID(validate_calendar_timezone(zone));
    // An empty ID passes the length check, so it needs a test of its own. It comes last, so an
    // overlong title or a refused zone is reported first.
    if (id.empty()) return fail(NativeError::invalid("Calendar event ID is required"));
    return Ok{};
  }();
  if (!checked) co_return answer_error(checked.error());
  CalendarWork<Ok> work = [=](const CalendarTable& e) { return calendar_bridge::update_event(e, id, title, start, end, all_day, zone); };
  co_return co_await calendar_call<Ok>(ctx, "update_calendar_event", "Calendar event update", std::move(work), null_reply);
}

boost::asio::awaitable<Answer> delete_calendar_event(CommandContext& ctx, CommandArgs args) {
  auto id = args.text("eventId");
  auto checked = [&]() -> Checked {
    VELMAR_TRY_VOID(validate_calendar_value("Calendar event ID", id, kMaxEventId));
    // The check above lets an empty ID through; this stops it before the bridge is called.
    if (id.empty()) return fail(NativeError::invalid("Calendar event ID is required"));
    return Ok{};
  }();
  if (!checked) co_return answer_error(checked.error());
  CalendarWork<Ok> work = [id](const CalendarTable& e) { return calendar_bridge::delete_event(e, id); };
  co_return co_await calendar_call<Ok>(ctx, "delete_calendar_event", "Calendar event deletion", std::move(work), null_reply);
}

}  // namespace

// Binds each command to the handler of the same name. The command names given to `calendar_call`
// only feed its unsupported message, so a rename has to change them by hand.
void register_calendar_handlers(catalogue::HandlerTable& table) {
  using catalogue::CommandId;
  table.task(CommandId::check_calendar_authorization, check_calendar_authorization);
  table.task(CommandId::request_calendar_access, request_calendar_access);
  table.task(CommandId::fetch_calendars, fetch_calendars);
  table.task(CommandId::fetch_events, fetch_events);
  table.task(CommandId::create_calendar_event, create_calendar_event);
  table.task(CommandId::update_calendar_event, update_calendar_event);
  table.task(CommandId::delete_calendar_event, delete_calendar_event);
}

}  // namespace velmar::services
