// A calendar and address-book client apart from the application, for the
// end-to-end tests of the planner's events and the contact picker: on the
// data server of the session bus it is given, "add" stores an iCalendar
// VEVENT (the first argument) in the local calendar "fixture-calendar",
// "list" prints that calendar's events as one JSON array of
// {uid, summary, start, end} (UTC, iCalendar form), and "contact" stores a
// vCard in the local address book "fixture-book".
// Waits at most 60 s for the calendar or address book to be listed (a
// loaded machine starts the data server slowly).
#include <libebook/libebook.h>
#include <libecal/libecal.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

// Clients do not wait for their backend to come online: a local book or
// calendar never reports it, so any wait would run to its end.
constexpr guint32 kNoOnlineWait = static_cast<guint32>(-1);
constexpr const char* kCalendar = "fixture-calendar";
constexpr const char* kBook = "fixture-book";

ESource* fixture_source(ESourceRegistry* registry, const char* uid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (ESource* source = e_source_registry_ref_source(registry, uid)) return source;
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string utc_text(ICalTime* t) {
  if (!t) return "";
  ICalTime* utc = i_cal_time_is_date(t) ? i_cal_time_clone(t) : i_cal_time_convert_to_zone(t, i_cal_timezone_get_utc_timezone());
  gchar* text = i_cal_time_as_ical_string(utc);
  std::string out = text ? text : "";
  g_free(text);
  g_object_unref(utc);
  g_object_unref(t);
  return out;
}

int fail(const char* what, GError* error) {
  std::cerr << what << ": " << (error && error->message ? error->message : "unknown") << "\n";
  if (error) g_error_free(error);
  return 1;
}

int add_contact(ESourceRegistry* registry, const char* vcard) {
  ESource* source = fixture_source(registry, kBook);
  if (!source) return fail("the fixture address book was not listed", nullptr);
  GError* error = nullptr;
  EClient* client = e_book_client_connect_sync(source, kNoOnlineWait, nullptr, &error);
  g_object_unref(source);
  if (!client) return fail("address book client", error);
  EContact* contact = e_contact_new_from_vcard(vcard);
  const bool added = e_book_client_add_contact_sync(E_BOOK_CLIENT(client), contact, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &error);
  g_object_unref(contact);
  g_object_unref(client);
  return added ? 0 : fail("add contact", error);
}

}  // namespace

int main(int argc, char** argv) {
  const bool with_value = argc >= 2 && (std::strcmp(argv[1], "add") == 0 || std::strcmp(argv[1], "contact") == 0);
  if (argc < 2 || (with_value && argc < 3)) {
    std::cerr << "usage: velmar-calendar-probe list | add VEVENT | contact VCARD\n";
    return 2;
  }
  GError* error = nullptr;
  ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
  if (!registry) return fail("source registry", error);
  if (std::strcmp(argv[1], "contact") == 0) {
    const int status = add_contact(registry, argv[2]);
    g_object_unref(registry);
    return status;
  }
  ESource* source = fixture_source(registry, kCalendar);
  if (!source) return fail("the fixture calendar was not listed", nullptr);
  EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kNoOnlineWait, nullptr, &error);
  g_object_unref(source);
  if (!client) return fail("calendar client", error);
  ECalClient* calendar = E_CAL_CLIENT(client);
  int status = 0;
  if (std::strcmp(argv[1], "add") == 0) {
    ICalComponent* comp = i_cal_component_new_from_string(argv[2]);
    if (!comp) {
      std::cerr << "not a VEVENT\n";
      status = 1;
    } else {
      if (!e_cal_client_create_object_sync(calendar, comp, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr, &error))
        status = fail("create", error);
      g_object_unref(comp);
    }
  } else {
    GSList* objects = nullptr;
    if (!e_cal_client_get_object_list_as_comps_sync(calendar, "#t", &objects, nullptr, &error)) {
      status = fail("list", error);
    } else {
      nlohmann::json out = nlohmann::json::array();
      for (GSList* at = objects; at; at = at->next) {
        ICalComponent* comp = e_cal_component_get_icalcomponent(E_CAL_COMPONENT(at->data));
        const char* uid = i_cal_component_get_uid(comp);
        const char* summary = i_cal_component_get_summary(comp);
        out.push_back({{"uid", uid ? uid : ""},
                       {"summary", summary ? summary : ""},
                       {"start", utc_text(i_cal_component_get_dtstart(comp))},
                       {"end", utc_text(i_cal_component_get_dtend(comp))}});
      }
      e_util_free_nullable_object_slist(objects);
      std::cout << out.dump() << std::endl;
    }
  }
  g_object_unref(client);
  g_object_unref(registry);
  return status;
}
