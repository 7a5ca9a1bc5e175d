#pragma once
// The occurrences of a calendar's events, as the data server keeps them: a
// repeating event is one master component, and an occurrence that was
// changed on its own is a component of its own carrying the same uid and a
// RECURRENCE-ID, the start the occurrence had before it was changed. An
// occurrence is named by that instant (in UTC), which stays put when the
// occurrence is moved.
#include <libecal/libecal.h>

#include <ctime>
#include <functional>
#include <string>

#include "platform/eds_session.hpp"

namespace velmar::eds {

// One occurrence, borrowed for the call: its component, its start and end
// (zones resolved), and its key (empty for an event that does not repeat).
struct Occurrence {
  ICalComponent* comp;
  ICalTime* start;
  ICalTime* end;
  std::string key;
};

// Every occurrence that meets [from, to), changed occurrences where they
// are now and not where they were; `zone` reads times that name no zone.
// False with `failure` set when the store fails.
bool each_occurrence(ECalClient* client, std::time_t from, std::time_t to, ICalTimezone* zone,
                     GCancellable* cancellable, const std::function<void(const Occurrence&)>& sink,
                     std::string& failure);

// The component that stands for the occurrence `key` of the event `uid`
// (the event itself for an empty key), with the RECURRENCE-ID text the
// store files it under; comp is null when there is none.
struct StoredOccurrence {
  Ref<ICalComponent> comp;
  std::string store_key;
};
StoredOccurrence find_occurrence(ECalClient* client, const std::string& uid, const std::string& key,
                                 GCancellable* cancellable);

}  // namespace velmar::eds
