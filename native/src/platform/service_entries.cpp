#include "platform/service_entries.hpp"

namespace velmar {

bridge::CalendarEntries desktop_calendar_entries() {
  return {velmar_calendar_status,        velmar_calendar_request_access, velmar_calendar_fetch_calendars,
          velmar_calendar_fetch_events,  velmar_calendar_create_event,   velmar_calendar_update_event,
          velmar_calendar_delete_event,  velmar_calendar_free};
}

bridge::ContactsEntries desktop_contacts_entries() {
  return {velmar_contacts_status, velmar_contacts_request_access, velmar_contacts_search, velmar_contacts_create,
          velmar_contacts_free};
}

bridge::AppIconEntries desktop_app_icon_entries() { return {velmar_app_icon_png_base64, velmar_app_icon_free}; }

}  // namespace velmar
