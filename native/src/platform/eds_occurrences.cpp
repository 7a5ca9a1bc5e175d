#include "platform/eds_occurrences.hpp"

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace velmar::eds {
namespace {

constexpr const char* kFallback = "calendar operation failed";

struct Comps {
  GSList* list = nullptr;  // ECalComponent
  ~Comps() { g_slist_free_full(list, g_object_unref); }
};

// A time property with its TZID looked up in the calendar: a component
// read on its own carries no VTIMEZONE, so libical leaves such a time
// without a zone. Null when the property is absent.
ICalTime* zoned_time(ECalClient* client, ICalComponent* comp, ICalPropertyKind kind, GCancellable* cancellable) {
  ICalProperty* prop = i_cal_component_get_first_property(comp, kind);
  if (!prop) return nullptr;
  ICalTime* time = i_cal_property_get_datetime_with_component(prop, comp);
  ICalParameter* tzid = i_cal_property_get_first_parameter(prop, I_CAL_TZID_PARAMETER);
  if (time && tzid && !i_cal_time_is_date(time) && !i_cal_time_is_utc(time) && !i_cal_time_get_timezone(time)) {
    if (ICalTimezone* zone = e_cal_client_tzlookup_cb(i_cal_parameter_get_tzid(tzid), client, cancellable, nullptr))
      i_cal_time_set_timezone(time, zone);
  }
  if (tzid) g_object_unref(tzid);
  g_object_unref(prop);
  return time;
}

std::string key_of(ICalTime* recurrence) {
  ICalTime* utc = i_cal_time_convert_to_zone(recurrence, i_cal_timezone_get_utc_timezone());
  gchar* text = i_cal_time_as_ical_string(utc);
  std::string key = text ? text : "";
  g_free(text);
  g_object_unref(utc);
  return key;
}

// The key of a changed occurrence: its RECURRENCE-ID in UTC.
std::string changed_key(ECalClient* client, ICalComponent* comp, GCancellable* cancellable) {
  ICalTime* recurrence = zoned_time(client, comp, I_CAL_RECURRENCEID_PROPERTY, cancellable);
  if (!recurrence) return "";
  std::string key = key_of(recurrence);
  g_object_unref(recurrence);
  return key;
}

std::time_t instant_of(ICalTime* time, ICalTimezone* zone) {
  ICalTimezone* own = i_cal_time_get_timezone(time);
  return static_cast<std::time_t>(i_cal_time_as_timet_with_zone(time, own ? own : zone));
}

struct Expansion {
  const std::set<std::string>* changed;
  const std::function<void(const Occurrence&)>* sink;
};

// Called from C: a fault in here ends the process rather than unwinding
// through the data server's library.
gboolean expanded(ICalComponent* comp, ICalTime* start, ICalTime* end, gpointer data, GCancellable*, GError**) noexcept {
  auto* expansion = static_cast<Expansion*>(data);
  std::string key = e_cal_util_component_has_recurrences(comp) ? key_of(start) : "";
  // A changed occurrence is listed from its own component.
  if (!key.empty() && expansion->changed->count(key)) return TRUE;
  (*expansion->sink)(Occurrence{comp, start, end, std::move(key)});
  return TRUE;
}

// The occurrences of `master` that meet the range, less those in `changed`.
bool expand(ECalClient* client, ICalComponent* master, std::time_t from, std::time_t to, ICalTimezone* zone,
            const std::set<std::string>& changed, GCancellable* cancellable,
            const std::function<void(const Occurrence&)>& sink, std::string& failure) {
  ICalTimezone* utc = i_cal_timezone_get_utc_timezone();
  ICalTime* first = i_cal_time_new_from_timet_with_zone(from, FALSE, utc);
  ICalTime* last = i_cal_time_new_from_timet_with_zone(to, FALSE, utc);
  Expansion expansion{&changed, &sink};
  GError* error = nullptr;
  const bool done = e_cal_recur_generate_instances_sync(master, first, last, expanded, &expansion,
                                                        e_cal_client_tzlookup_cb, client, zone, cancellable, &error);
  g_object_unref(first);
  g_object_unref(last);
  if (done || !g_cancellable_is_cancelled(cancellable)) {
    // One event the library cannot expand (a zone nobody can look up, say)
    // leaves out that event, not the calendar.
    if (!done)
      std::fprintf(stderr, "Velmar: a calendar event could not be listed: %s\n", take_message(error, kFallback).c_str());
    else if (error) g_error_free(error);
    return true;
  }
  failure = take_message(error, kFallback);
  return false;
}

// The occurrences of one event: the master's, less those changed on their
// own, and the changed ones that meet the range.
bool each_of_event(ECalClient* client, const std::string& uid, std::time_t from, std::time_t to, ICalTimezone* zone,
                   GCancellable* cancellable, const std::function<void(const Occurrence&)>& sink,
                   std::string& failure) {
  Comps comps;
  GError* error = nullptr;
  if (!e_cal_client_get_objects_for_uid_sync(client, uid.c_str(), &comps.list, cancellable, &error)) {
    failure = take_message(error, kFallback);
    return false;
  }
  ICalComponent* master = nullptr;
  std::vector<std::pair<ICalComponent*, std::string>> changed;  // with its key
  std::set<std::string> changed_keys;
  for (GSList* at = comps.list; at; at = at->next) {
    ICalComponent* comp = e_cal_component_get_icalcomponent(E_CAL_COMPONENT(at->data));
    if (!e_cal_util_component_is_instance(comp)) {
      master = comp;
      continue;
    }
    changed.emplace_back(comp, changed_key(client, comp, cancellable));
    changed_keys.insert(changed.back().second);
  }
  if (master && !expand(client, master, from, to, zone, changed_keys, cancellable, sink, failure)) return false;
  for (auto& [comp, key] : changed) {
    ICalTime* start = zoned_time(client, comp, I_CAL_DTSTART_PROPERTY, cancellable);
    if (!start) continue;
    ICalTime* end = zoned_time(client, comp, I_CAL_DTEND_PROPERTY, cancellable);
    if (!end) {
      // No DTEND: a whole day, or a moment.
      end = i_cal_time_clone(start);
      if (i_cal_time_is_date(start)) i_cal_time_adjust(end, 1, 0, 0, 0);
    }
    const std::time_t begins = instant_of(start, zone), ends = instant_of(end, zone);
    if (begins < to && (ends > from || begins >= from))
      sink(Occurrence{comp, start, end, std::move(key)});
    g_object_unref(start);
    g_object_unref(end);
  }
  return true;
}

}  // namespace

bool each_occurrence(ECalClient* client, std::time_t from, std::time_t to, ICalTimezone* zone,
                     GCancellable* cancellable, const std::function<void(const Occurrence&)>& sink,
                     std::string& failure) {
  gchar* first = isodate_from_time_t(from);
  gchar* last = isodate_from_time_t(to);
  gchar* query = g_strdup_printf("(occur-in-time-range? (make-time \"%s\") (make-time \"%s\"))", first, last);
  g_free(first);
  g_free(last);
  Comps listed;
  GError* error = nullptr;
  const bool read = e_cal_client_get_object_list_as_comps_sync(client, query, &listed.list, cancellable, &error);
  g_free(query);
  if (!read) {
    failure = take_message(error, kFallback);
    return false;
  }
  const std::set<std::string> none;
  std::set<std::string> seen;
  for (GSList* at = listed.list; at; at = at->next) {
    ICalComponent* comp = e_cal_component_get_icalcomponent(E_CAL_COMPONENT(at->data));
    // An event that does not repeat has no occurrences of its own to look up.
    if (!e_cal_util_component_has_recurrences(comp) && !e_cal_util_component_is_instance(comp)) {
      if (!expand(client, comp, from, to, zone, none, cancellable, sink, failure)) return false;
      continue;
    }
    const std::string uid = text_of(i_cal_component_get_uid(comp));
    if (seen.insert(uid).second && !each_of_event(client, uid, from, to, zone, cancellable, sink, failure)) return false;
  }
  return true;
}

StoredOccurrence find_occurrence(ECalClient* client, const std::string& uid, const std::string& key,
                                 GCancellable* cancellable) {
  StoredOccurrence found;
  Comps comps;
  if (!e_cal_client_get_objects_for_uid_sync(client, uid.c_str(), &comps.list, cancellable, nullptr)) return found;
  ICalComponent* master = nullptr;
  for (GSList* at = comps.list; at; at = at->next) {
    ICalComponent* comp = e_cal_component_get_icalcomponent(E_CAL_COMPONENT(at->data));
    if (!e_cal_util_component_is_instance(comp)) {
      master = comp;
      continue;
    }
    if (key.empty() || changed_key(client, comp, cancellable) != key) continue;
    gchar* store_key = e_cal_util_component_get_recurid_as_string(comp);
    found.store_key = text_of(store_key);
    g_free(store_key);
    found.comp.reset(i_cal_component_clone(comp));
    return found;
  }
  if (!master) return found;
  if (key.empty()) {
    found.comp.reset(i_cal_component_clone(master));
    return found;
  }
  // An occurrence not changed yet: a copy of the master with the
  // occurrence's start as its RECURRENCE-ID. The store's own lookup cannot
  // find an occurrence of whole days.
  if (!e_cal_util_component_has_recurrences(master)) return found;
  ICalTime* named = i_cal_time_new_from_string(key.c_str());
  if (!named || i_cal_time_is_null_time(named) || !i_cal_time_is_valid_time(named)) {
    if (named) g_object_unref(named);
    return found;
  }
  ICalTimezone* utc = i_cal_timezone_get_utc_timezone();
  const std::time_t at = static_cast<std::time_t>(i_cal_time_as_timet_with_zone(named, utc));
  g_object_unref(named);
  // A day either side: a day named by its date starts at its own midnight.
  ICalTime* first = i_cal_time_new_from_timet_with_zone(at - 86400, FALSE, utc);
  ICalTime* last = i_cal_time_new_from_timet_with_zone(at + 2 * 86400, FALSE, utc);
  struct Match {
    const std::string* key;
    ICalTime* start = nullptr;
  } match{&key};
  auto matches = [](ICalComponent*, ICalTime* start, ICalTime*, gpointer data, GCancellable*,
                    GError**) noexcept -> gboolean {
    auto* m = static_cast<Match*>(data);
    if (key_of(start) != *m->key) return TRUE;
    // In UTC: libical writes a RECURRENCE-ID without its zone's TZID, and
    // a wall-clock time alone names no instant.
    m->start = i_cal_time_convert_to_zone(start, i_cal_timezone_get_utc_timezone());
    return FALSE;
  };
  e_cal_recur_generate_instances_sync(master, first, last, matches, &match, e_cal_client_tzlookup_cb, client, utc,
                                      cancellable, nullptr);
  g_object_unref(first);
  g_object_unref(last);
  if (!match.start) return found;
  found.comp.reset(i_cal_component_clone(master));
  i_cal_component_set_recurrenceid(found.comp.get(), match.start);
  g_object_unref(match.start);
  found.store_key = key;
  return found;
}

}  // namespace velmar::eds
