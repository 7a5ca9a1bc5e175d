#pragma once
// The desktop's answers to the service bridge's areas, as the tables the
// core calls through.
#include "bridge/app_icon_entries.hpp"
#include "bridge/calendar_entries.hpp"
#include "bridge/contacts_entries.hpp"

namespace velmar {

bridge::CalendarEntries desktop_calendar_entries();
bridge::ContactsEntries desktop_contacts_entries();
bridge::AppIconEntries desktop_app_icon_entries();

}  // namespace velmar
