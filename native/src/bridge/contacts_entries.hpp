#pragma once
// The contacts area of the service bridge: the C entries the desktop's
// address book answers (implemented in platform/), and the table through
// which the core calls them. Text results are released with
// velmar_contacts_free.
#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

char* velmar_contacts_status(void);
bool velmar_contacts_request_access(void);
// A JSON array of at most `limit` summaries {id, name, organization, email,
// phone} whose names match `query` (all contacts for a blank query).
char* velmar_contacts_search(const char* query, int limit);
// `fields_json`: {givenName, familyName, organization, email, phone}.
char* velmar_contacts_create(const char* fields_json);
void velmar_contacts_free(char* text);

#ifdef __cplusplus
}

namespace velmar::bridge {

struct ContactsEntries {
  decltype(&velmar_contacts_status) status = nullptr;
  decltype(&velmar_contacts_request_access) request_access = nullptr;
  decltype(&velmar_contacts_search) search = nullptr;
  decltype(&velmar_contacts_create) create = nullptr;
  decltype(&velmar_contacts_free) release = nullptr;
};

}  // namespace velmar::bridge
#endif
