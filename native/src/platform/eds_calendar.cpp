// The calendar area of the service bridge over the desktop's data server:
// calendars are the enabled calendar sources, events their instances in a
// range (recurring events once per occurrence, see eds_occurrences.hpp).
// An event's id is "<source uid>/<occurrence key>/<component uid>", the key
// empty for an event that does not repeat.
#include <gdk/gdk.h>
#include <libecal/libecal.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_text.hpp"
#include "bridge/calendar_entries.hpp"
#include "bridge/internet_date.hpp"
#include "platform/eds_occurrences.hpp"
#include "platform/eds_session.hpp"
#include "support/json_bounded.hpp"
#include "support/json_dump.hpp"
#include "support/utf8.hpp"

namespace {

using velmar::bridge::copy_failure;
using velmar::bridge::copy_text;
using velmar::bridge::PersonalService;
using velmar::eds::Ref;
using velmar::eds::text_of;

constexpr const char* kCalendarFallback = "calendar operation failed";

// Null and invalid UTF-8 both become the empty text, so the entries below need no pointer checks.
// The closures capture the returned copy and never read the caller's pointer once the work has
// started.
std::string text_arg(const char* value) {
  if (value == nullptr) return {};
  std::string text(value);
  return velmar::is_valid_utf8(text) ? text : std::string();
}

// A name of the zone database, such as "Europe/Berlin" or "Etc/GMT+5":
// parts of letters, digits, "_", "+" and "-" joined by "/", each beginning
// with a letter. GLib would also take a POSIX rule ("EST5EDT,M3.2.0/2,…")
// or a file path ("/…", "…/../…") for a zone; neither names one.
bool is_zone_name(std::string_view name) {
  // True while the next character must begin a part. It starts true, so a leading "/" is refused,
  // and so is the second "/" of "a//b".
  bool part_start = true;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c == '/') {
      if (part_start) return false;
      part_start = true;
      continue;
    }
    if (part_start ? !letter : !(letter || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-')) return false;
    part_start = false;
  }
  // Still true here for an empty name and for one that ends in "/", such as "Etc/"; both are
  // refused. "Etc/GMT+5" ends inside a part and passes.
  return !part_start;
}

// One time zone held in two forms: GLib's for offsets, midnights and written text, libical's for
// reading calendar times that carry no zone. The object owns one reference to the GLib zone; the
// libical zone belongs to the library and is never released here.
class Zone {
 public:
  static std::optional<Zone> resolve(const std::string& name) {
    if (!is_zone_name(name)) return std::nullopt;
    GTimeZone* tz = g_time_zone_new_identifier(name.c_str());
    if (tz == nullptr) return std::nullopt;
    // A name GLib knows may be absent from libical's table. Then ical() answers UTC, while offsets
    // and midnights still come from the GLib zone.
    ICalTimezone* ical = i_cal_timezone_get_builtin_timezone(name.c_str());
    return Zone(tz, ical ? ical : i_cal_timezone_get_utc_timezone());
  }
  // Moving empties the source, so the one reference is released once. The move is needed to hand a
  // Zone out of resolve in an optional; copying is ruled out for the same reason.
  Zone(Zone&& other) noexcept : tz_(std::exchange(other.tz_, nullptr)), ical_(other.ical_) {}
  Zone(const Zone&) = delete;
  ~Zone() {
    if (tz_) g_time_zone_unref(tz_);
  }

  // Seconds to add to UTC at that instant, not a constant of the zone: Europe/Berlin gives 3600 in
  // January and 7200 in July. Ask again for each instant instead of keeping one result.
  int offset_at(std::int64_t unix_seconds) const {
    const int interval = g_time_zone_find_interval(tz_, G_TIME_TYPE_UNIVERSAL, unix_seconds);
    return g_time_zone_get_offset(tz_, interval < 0 ? 0 : interval);
  }
  std::string write(std::int64_t unix_seconds) const {
    return velmar::bridge::format_internet_date_time(unix_seconds, offset_at(unix_seconds));
  }
  // The instant at which the day begins in this zone, which is not a multiple of 86400 unless the
  // offset is zero: 4 March 2024 in Europe/Berlin begins at 23:00 UTC on 3 March.
  std::int64_t midnight(const velmar::bridge::CivilDate& day) const {
    GDateTime* at = g_date_time_new(tz_, day.year, static_cast<int>(day.month), static_cast<int>(day.day), 0, 0, 0);
    const std::int64_t seconds = g_date_time_to_unix(at);
    g_date_time_unref(at);
    return seconds;
  }
  velmar::bridge::CivilDate day_of(std::int64_t unix_seconds) const {
    const std::int64_t local = unix_seconds + offset_at(unix_seconds);
    // Division in C++ rounds toward zero, but a day number must round down. One second before
    // local midnight of 1 January 1970 is -1: (-1 - 86399) / 86400 gives -1, the day before, where
    // plain division would give 0.
    return velmar::bridge::civil_from_days(local >= 0 ? local / 86400 : (local - 86399) / 86400);
  }
  ICalTimezone* ical() const { return ical_; }

 private:
  Zone(GTimeZone* tz, ICalTimezone* ical) : tz_(tz), ical_(ical) {}
  GTimeZone* tz_;
  ICalTimezone* ical_;
};

// An event's start and end as the store keeps them: whole days (end
// exclusive) or instants.
struct EventTimes {
  bool all_day = false;
  // Filled only for whole days. An event on 4 and 5 March has first_day 4 March and day_after 6
  // March.
  velmar::bridge::CivilDate first_day, day_after;
  std::int64_t start = 0, end = 0;  // instants, also for whole days
};

std::optional<std::int64_t> instant(const std::string& text) {
  auto parsed = velmar::bridge::parse_internet_date_time(text, false);
  if (!parsed) return std::nullopt;
  return parsed->unix_seconds;
}

// Date-only text is read only for all-day events, and its end day is
// inclusive; an all-day event given instants covers the days they touch.
// The order is checked on the values as given, before they become days.
std::optional<EventTimes> event_times(const std::string& start, const std::string& end, bool all_day, const Zone& zone) {
  EventTimes times;
  times.all_day = all_day;
  if (!all_day) {
    auto from = instant(start), to = instant(end);
    // A timed event must have a positive length; an end equal to its start is refused like an
    // earlier one.
    if (!from || !to || *to <= *from) return std::nullopt;
    times.start = *from;
    times.end = *to;
    return times;
  }
  struct DayBound {
    velmar::bridge::CivilDate day;  // the first day, or the day after the last
    std::int64_t at;                // the value as given
  };
  // Going through the day number carries over month and year ends: the day after 31 December is 1
  // January.
  auto next = [](const velmar::bridge::CivilDate& day) {
    return velmar::bridge::civil_from_days(velmar::bridge::days_from_civil(day) + 1);
  };
  auto bound = [&](const std::string& text, bool is_end) -> std::optional<DayBound> {
    // Ten characters is the length of "2024-03-04", so length alone tells a date from an instant.
    // The two ends are read separately, and one may be a date while the other is an instant.
    if (text.size() == 10) {
      auto day = velmar::bridge::parse_date_only(text);
      if (!day) return std::nullopt;
      // The given end day is part of the event, the stored one is not: an end of "2024-03-05"
      // becomes 6 March. The same date as start and end therefore gives one whole day and passes
      // the order check.
      if (is_end) day = next(*day);
      return DayBound{*day, zone.midnight(*day)};
    }
    auto at = instant(text);
    if (!at) return std::nullopt;
    auto day = zone.day_of(*at);
    // An end exactly at midnight does not touch the day it begins, so that day already is the
    // exclusive end. Midnight of 5 March keeps 5 March; one minute later gives 6 March.
    if (is_end && zone.midnight(day) != *at) day = next(day);
    return DayBound{day, *at};
  };
  auto first = bound(start, false), after = bound(end, true);
  // Comparing days instead would let a reversed pair through: 15:00 to 14:00 on 4 March turns into
  // 4 March up to 5 March, which looks valid.
  if (!first || !after || after->at <= first->at) return std::nullopt;
  times.first_day = first->day;
  times.day_after = after->day;
  times.start = zone.midnight(first->day);
  times.end = zone.midnight(after->day);
  return times;
}

// The caller owns the returned time and must unref it. The date flag makes it a day without a
// clock time; without it the event would be stored as starting at midnight and would not read back
// as all-day.
ICalTime* ical_day(const velmar::bridge::CivilDate& day) {
  ICalTime* t = i_cal_time_new_null_time();
  i_cal_time_set_date(t, day.year, static_cast<int>(day.month), static_cast<int>(day.day));
  i_cal_time_set_is_date(t, TRUE);
  return t;
}

void set_times(ICalComponent* comp, const EventTimes& times) {
  // Timed events are kept as UTC instants: every reader resolves those the
  // same way, where a zone reference depends on the store knowing the zone.
  ICalTimezone* utc = i_cal_timezone_get_utc_timezone();
  ICalTime* start = times.all_day ? ical_day(times.first_day) : i_cal_time_new_from_timet_with_zone(times.start, FALSE, utc);
  ICalTime* end = times.all_day ? ical_day(times.day_after) : i_cal_time_new_from_timet_with_zone(times.end, FALSE, utc);
  i_cal_component_set_dtstart(comp, start);
  i_cal_component_set_dtend(comp, end);
  // The component keeps its own values and does not take over these references, so both are
  // released here.
  g_object_unref(start);
  g_object_unref(end);
}

// Always "#" and six upper-case hex digits, whatever notation the source uses: "red" becomes
// "#FF0000". A missing or unreadable colour gives the grey "#888888", and transparency is dropped.
std::string hex_color(ESource* source) {
  auto* selectable = static_cast<ESourceSelectable*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
  gchar* spec = e_source_selectable_dup_color(selectable);
  GdkRGBA rgba;
  const bool parsed = spec && gdk_rgba_parse(&rgba, spec);
  g_free(spec);
  if (!parsed) return "#888888";
  // Clamping keeps each channel within two digits, so the text fits its eight bytes with the
  // closing zero. A channel of 0.5 is 127.5, rounded to 128 and written "80".
  auto channel = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", channel(rgba.red), channel(rgba.green), channel(rgba.blue));
  return text;
}

// A calendar's account is its parent source. Without a parent, or when the registry does not know
// it, the title is empty.
std::string account_title(ESourceRegistry* registry, ESource* source) {
  const gchar* parent = e_source_get_parent(source);
  if (!parent) return "";
  Ref<ESource> account(e_source_registry_ref_source(registry, parent));
  return account ? text_of(e_source_get_display_name(account.get())) : "";
}

// Owns the list and a reference to each source in it. Pointers from find or from walking the list
// are borrowed and last only as long as this object, so keep it alive while a source is in use.
struct Calendars {
  GList* list = nullptr;
  ~Calendars() { g_list_free_full(list, g_object_unref); }
  ESource* find(const std::string& uid) const {
    for (GList* at = list; at; at = at->next)
      if (uid == e_source_get_uid(E_SOURCE(at->data))) return E_SOURCE(at->data);
    return nullptr;
  }
};

// The result is built directly in the caller's object. Calendars must not be copied: both copies
// would free the same list.
Calendars calendars_of(ESourceRegistry* registry) {
  return Calendars{e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR)};
}

// Either client is set and failure is empty, or client is null and failure says why.
struct Connected {
  Ref<ECalClient> client;
  std::string failure;
};

Connected connect_calendar(ESource* source, GCancellable* cancellable) {
  GError* error = nullptr;
  EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, velmar::eds::kConnectSeconds,
                                              cancellable, &error);
  if (!client) return {nullptr, velmar::eds::take_message(error, kCalendarFallback)};
  return {Ref<ECalClient>(E_CAL_CLIENT(client)), ""};
}

// The access check every reading or writing entry makes; nullptr when refused.
char* access_refusal(GCancellable* cancellable) {
  return velmar::eds::request_access(PersonalService::Calendar, cancellable) ? nullptr
                                                                             : copy_failure("calendar access denied", "");
}

struct EventId {
  std::string source, rid, uid;
};

// Only the first two slashes split, so a component uid may itself contain some. "cal1//ev7" gives
// source "cal1", an empty rid and uid "ev7"; "cal1/k/a/b" gives uid "a/b". Fewer than two slashes
// or an empty uid is refused.
std::optional<EventId> parse_event_id(const std::string& id) {
  const auto first = id.find('/');
  if (first == std::string::npos) return std::nullopt;
  const auto second = id.find('/', first + 1);
  if (second == std::string::npos || second + 1 >= id.size()) return std::nullopt;
  return EventId{id.substr(0, first), id.substr(first + 1, second - first - 1), id.substr(second + 1)};
}

// Keeps the client beside the component because update and delete write back through the same
// connection.
struct Found {
  Ref<ECalClient> client;
  velmar::eds::StoredOccurrence stored;
  EventId id;
};

// The event with `id`, with a client of its calendar; stored.comp is null
// when there is none.
std::unique_ptr<Found> find_event(ESourceRegistry* registry, const std::string& id, GCancellable* cancellable) {
  // Every early return below leaves stored.comp null, whether the id is malformed, its calendar is
  // not enabled or the connection fails. Callers need to test only that one field.
  auto found = std::make_unique<Found>();
  auto parsed = parse_event_id(id);
  if (!parsed) return found;
  found->id = *parsed;
  auto calendars = calendars_of(registry);
  ESource* source = calendars.find(parsed->source);
  if (!source) return found;
  auto connected = connect_calendar(source, cancellable);
  if (!connected.client) return found;
  found->stored = velmar::eds::find_occurrence(connected.client.get(), parsed->uid, parsed->rid, cancellable);
  // Moved only after the lookup has used it. From here client is set, so a found component always
  // comes with a usable client.
  found->client = std::move(connected.client);
  return found;
}

// What is the same for every event of one calendar, worked out once per calendar. zone and events
// are borrowed and must outlive the sink.
struct EventSink {
  const Zone* zone;
  std::string source_uid;
  std::string color;
  nlohmann::json* events;
};

// A time without a zone of its own is read in the requested zone, so 09:00 means 09:00 there.
std::int64_t unix_of(ICalTime* t, const Zone& zone) {
  ICalTimezone* own = i_cal_time_get_timezone(t);
  return static_cast<std::int64_t>(i_cal_time_as_timet_with_zone(t, own ? own : zone.ical()));
}

std::string written_time(ICalTime* t, const Zone& zone) {
  if (!t) return "";
  if (i_cal_time_is_date(t)) {
    const velmar::bridge::CivilDate day{i_cal_time_get_year(t), static_cast<unsigned>(i_cal_time_get_month(t)),
                                        static_cast<unsigned>(i_cal_time_get_day(t))};
    // A day has no instant of its own, so it is written as its midnight in the requested zone.
    // Given back as the end of an all-day event, that midnight stays exclusive in event_times: 5
    // July 00:00 means the last day is 4 July.
    return zone.write(zone.midnight(day));
  }
  return zone.write(unix_of(t, zone));
}

// An instance's end: its start plus the event's own length, which the
// event's DTSTART and DTEND give in their own zone.
std::string written_end(ICalComponent* comp, ICalTime* start, ICalTime* end, const Zone& zone) {
  ICalTime* first = i_cal_component_get_dtstart(comp);
  ICalTime* last = i_cal_component_get_dtend(comp);
  std::string out;
  // Whole days and events without a usable end take the instance's own end instead; the length is
  // worked out only for timed instances.
  if (first && last && !i_cal_time_is_null_time(last) && !i_cal_time_is_date(start)) {
    ICalTimezone* own = i_cal_time_get_timezone(first);
    const auto length = i_cal_time_as_timet_with_zone(last, own) - i_cal_time_as_timet_with_zone(first, own);
    // An event first held from 10:00 to 11:30 has a length of 5400 seconds, and each instance ends
    // 5400 seconds after its own start.
    out = zone.write(unix_of(start, zone) + length);
  } else {
    out = written_time(end, zone);
  }
  if (first) g_object_unref(first);
  if (last) g_object_unref(last);
  return out;
}

void add_event(const velmar::eds::Occurrence& o, EventSink& sink) {
  nlohmann::json e = nlohmann::json::object();
  // parse_event_id takes this text apart again, so the order of the parts and the slashes must
  // change in both places together. The key is what later lets update and delete reach this one
  // occurrence.
  e["id"] = sink.source_uid + "/" + o.key + "/" + text_of(i_cal_component_get_uid(o.comp));
  e["title"] = text_of(i_cal_component_get_summary(o.comp));
  e["startDate"] = written_time(o.start, *sink.zone);
  e["endDate"] = written_end(o.comp, o.start, o.end, *sink.zone);
  e["isAllDay"] = static_cast<bool>(i_cal_time_is_date(o.start));
  e["location"] = text_of(i_cal_component_get_location(o.comp));
  e["notes"] = text_of(i_cal_component_get_description(o.comp));
  e["calendarId"] = sink.source_uid;
  e["calendarColor"] = sink.color;
  sink.events->push_back(std::move(e));
}

}  // namespace

extern "C" {

char* velmar_calendar_status(void) {
  return velmar::eds::bounded_text([](GCancellable* cancellable) -> char* {
    return copy_text(velmar::bridge::access_word(velmar::eds::access_state(PersonalService::Calendar, cancellable)));
  });
}

bool velmar_calendar_request_access(void) {
  return velmar::eds::bounded_yes(
      [](GCancellable* cancellable) { return velmar::eds::request_access(PersonalService::Calendar, cancellable); });
}

char* velmar_calendar_fetch_calendars(void) {
  return velmar::eds::bounded_text([](GCancellable* cancellable) -> char* {
    if (char* refused = access_refusal(cancellable)) return refused;
    auto registry = velmar::eds::open_registry(cancellable);
    if (!registry) return copy_failure("calendar access denied", "");
    auto calendars = calendars_of(registry.get());
    nlohmann::json out = nlohmann::json::array();
    for (GList* at = calendars.list; at; at = at->next) {
      ESource* source = E_SOURCE(at->data);
      // The connection serves only to learn whether the calendar can be written. A calendar that
      // cannot be reached is still listed, with allowsModifications false, and the others are not
      // affected.
      auto connected = connect_calendar(source, cancellable);
      nlohmann::json c = nlohmann::json::object();
      c["id"] = text_of(e_source_get_uid(source));
      c["title"] = text_of(e_source_get_display_name(source));
      c["color"] = hex_color(source);
      c["source"] = account_title(registry.get(), source);
      c["allowsModifications"] = connected.client && !e_client_is_readonly(E_CLIENT(connected.client.get()));
      out.push_back(std::move(c));
    }
    return copy_text(velmar::lossy_dump(out));
  });
}

char* velmar_calendar_fetch_events(const char* start_date, const char* end_date, const char* calendar_ids_json,
                                   const char* timezone) {
  return velmar::eds::bounded_text([start_date = text_arg(start_date), end_date = text_arg(end_date),
                                    calendar_ids_json = text_arg(calendar_ids_json),
                                    timezone = text_arg(timezone)](GCancellable* cancellable) -> char* {
    auto zone = Zone::resolve(timezone);
    if (!zone) return copy_failure("Unknown IANA timezone", "");
    if (char* refused = access_refusal(cancellable)) return refused;
    auto from = instant(start_date), to = instant(end_date);
    if (!from || !to) return copy_failure("Invalid calendar date range", "");
    auto requested = velmar::parse_bounded(calendar_ids_json);
    // Anything but an array counts as no selection, and no selection gives an empty list of
    // events, not the events of every calendar.
    if (!requested.is_array()) requested = nlohmann::json::array();
    auto registry = velmar::eds::open_registry(cancellable);
    if (!registry) return copy_failure("calendar access denied", "");
    auto calendars = calendars_of(registry.get());
    std::vector<ESource*> picked;
    // All ids are checked before the first connection. A single unknown id, or one that is not a
    // string, refuses the whole request.
    for (const auto& id : requested)
      if (!id.is_string() || !calendars.find(id.get<std::string>()))
        return copy_failure("One or more selected calendar IDs are unknown", "");
    // The outer loop runs over the calendars, not the requested ids, so an id given twice is
    // picked once and its events are not doubled. The order is the registry's. The picked sources
    // are borrowed from calendars.
    for (GList* at = calendars.list; at; at = at->next) {
      const std::string uid = e_source_get_uid(E_SOURCE(at->data));
      for (const auto& id : requested)
        if (id == uid) {
          picked.push_back(E_SOURCE(at->data));
          break;
        }
    }
    nlohmann::json events = nlohmann::json::array();
    for (ESource* source : picked) {
      auto connected = connect_calendar(source, cancellable);
      // One calendar that fails ends the whole request: events already gathered are dropped, and
      // the caller never takes a partial list for a full one.
      if (!connected.client) return copy_failure(connected.failure, kCalendarFallback);
      EventSink sink{&*zone, e_source_get_uid(source), hex_color(source), &events};
      std::string failure;
      if (!velmar::eds::each_occurrence(connected.client.get(), static_cast<std::time_t>(*from),
                                        static_cast<std::time_t>(*to), zone->ical(), cancellable,
                                        [&](const velmar::eds::Occurrence& o) { add_event(o, sink); }, failure))
        return copy_failure(failure, kCalendarFallback);
    }
    return copy_text(velmar::lossy_dump(events));
  });
}

char* velmar_calendar_create_event(const char* title, const char* start_date, const char* end_date, bool all_day,
                                   const char* timezone, const char* calendar_id, const char* location,
                                   const char* notes) {
  return velmar::eds::bounded_text([title = text_arg(title), start_date = text_arg(start_date),
                                    end_date = text_arg(end_date), all_day, timezone = text_arg(timezone),
                                    calendar_id = text_arg(calendar_id), location = text_arg(location),
                                    notes = text_arg(notes)](GCancellable* cancellable) -> char* {
    auto zone = Zone::resolve(timezone);
    if (!zone) return copy_failure("Unknown IANA timezone", "");
    if (char* refused = access_refusal(cancellable)) return refused;
    auto times = event_times(start_date, end_date, all_day, *zone);
    if (!times) return copy_failure("invalid event date", "");
    const std::string& calendar = calendar_id;
    if (calendar.empty()) return copy_failure("a calendar must be selected", "");
    auto registry = velmar::eds::open_registry(cancellable);
    if (!registry) return copy_failure("calendar access denied", "");
    auto calendars = calendars_of(registry.get());
    ESource* source = calendars.find(calendar);
    if (!source) return copy_failure("selected calendar was not found", "");
    auto connected = connect_calendar(source, cancellable);
    if (!connected.client) return copy_failure(connected.failure, "calendar event create failed");
    // Checked before anything is built, so the user gets this plain reason and not the data
    // server's own error.
    if (e_client_is_readonly(E_CLIENT(connected.client.get())))
      return copy_failure("selected calendar is read-only", "");

    ICalComponent* comp = i_cal_component_new_vevent();
    gchar* uid = e_util_generate_uid();
    i_cal_component_set_uid(comp, uid);
    g_free(uid);
    i_cal_component_set_summary(comp, title.c_str());
    set_times(comp, *times);
    if (!location.empty()) i_cal_component_set_location(comp, location.c_str());
    if (!notes.empty()) i_cal_component_set_description(comp, notes.c_str());
    GError* error = nullptr;
    gchar* created = nullptr;
    const bool saved = e_cal_client_create_object_sync(connected.client.get(), comp, E_CAL_OPERATION_FLAG_NONE,
                                                       &created, cancellable, &error);
    // Released before the result is tested, so both outcomes free it.
    g_object_unref(comp);
    if (!saved) return copy_failure(velmar::eds::take_message(error, "calendar event create failed"), "");
    // A new event does not repeat, so its key is empty and two slashes meet, as in "cal1//ev7".
    // The uid is the one the data server reports, not the one generated above.
    std::string id = calendar + "//" + text_of(created);
    g_free(created);
    return copy_text(id);
  });
}

char* velmar_calendar_update_event(const char* event_id, const char* title, const char* start_date,
                                   const char* end_date, bool all_day, const char* timezone) {
  return velmar::eds::bounded_text([event_id = text_arg(event_id), title = text_arg(title),
                                    start_date = text_arg(start_date), end_date = text_arg(end_date), all_day,
                                    timezone = text_arg(timezone)](GCancellable* cancellable) -> char* {
    auto zone = Zone::resolve(timezone);
    if (!zone) return copy_failure("Unknown IANA timezone", "");
    if (char* refused = access_refusal(cancellable)) return refused;
    auto registry = velmar::eds::open_registry(cancellable);
    if (!registry) return copy_failure("calendar access denied", "");
    auto found = find_event(registry.get(), event_id, cancellable);
    // Borrowed from found and changed in place. Only the title and times are replaced; location,
    // notes and the rest go back as they were read.
    ICalComponent* comp = found->stored.comp.get();
    if (!comp) return copy_failure("event not found", "");
    auto times = event_times(start_date, end_date, all_day, *zone);
    if (!times) return copy_failure("invalid event date", "");
    i_cal_component_set_summary(comp, title.c_str());
    set_times(comp, *times);
    // A key in the id means one occurrence of a series. It limits the change to that occurrence;
    // without a key the change applies to the whole event.
    const bool occurrence = !found->id.rid.empty();
    // The one occurrence changed no longer repeats: a copy of the master
    // that kept its rules would be read as a series of its own.
    if (occurrence)
      for (auto kind : {I_CAL_RRULE_PROPERTY, I_CAL_RDATE_PROPERTY, I_CAL_EXRULE_PROPERTY, I_CAL_EXDATE_PROPERTY})
        e_cal_util_component_remove_property_by_kind(comp, kind, TRUE);
    GError* error = nullptr;
    if (!e_cal_client_modify_object_sync(found->client.get(), comp, occurrence ? E_CAL_OBJ_MOD_THIS : E_CAL_OBJ_MOD_ALL,
                                         E_CAL_OPERATION_FLAG_NONE, cancellable, &error))
      return copy_failure(velmar::eds::take_message(error, "calendar event update failed"), "");
    return copy_text("ok");
  });
}

char* velmar_calendar_delete_event(const char* event_id) {
  return velmar::eds::bounded_text([event_id = text_arg(event_id)](GCancellable* cancellable) -> char* {
    if (char* refused = access_refusal(cancellable)) return refused;
    const std::string& id = event_id;
    if (id.empty()) return copy_failure("calendar event id is missing", "");
    auto registry = velmar::eds::open_registry(cancellable);
    if (!registry) return copy_failure("calendar access denied", "");
    auto found = find_event(registry.get(), id, cancellable);
    if (!found->stored.comp) return copy_failure("calendar event not found", "");
    GError* error = nullptr;
    const bool occurrence = !found->id.rid.empty();
    // The occurrence is named by the key the lookup returned in store_key, not by the key in the
    // id. For a whole event no occurrence is named, and everything under the uid is removed.
    if (!e_cal_client_remove_object_sync(found->client.get(), found->id.uid.c_str(),
                                         occurrence ? found->stored.store_key.c_str() : nullptr,
                                         occurrence ? E_CAL_OBJ_MOD_THIS : E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE,
                                         cancellable, &error))
      return copy_failure(velmar::eds::take_message(error, "calendar event delete failed"), "");
    return copy_text("ok");
  });
}

// Takes the texts returned by the calendar entries. It uses std::free, so those texts must come
// from malloc and not from new; null is accepted.
void velmar_calendar_free(char* text) { std::free(text); }

}  // extern "C"
