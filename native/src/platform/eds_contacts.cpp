// The contacts area of the service bridge over the desktop's data server:
// search reads every enabled address book, create writes to the default one.
#include <libebook/libebook.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/bridge_text.hpp"
#include "bridge/contacts_entries.hpp"
#include "platform/eds_session.hpp"
#include "support/json_bounded.hpp"
#include "support/json_dump.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace {

using velmar::bridge::copy_failure;
using velmar::bridge::copy_text;
using velmar::bridge::PersonalService;
using velmar::eds::Ref;
using velmar::eds::text_of;

std::string trimmed(const std::string& text) { return std::string(velmar::trim_white_space(text)); }

// The first value of a multi-valued field (e-mail addresses, phone numbers).
std::string first_of(EContact* contact, EContactField field) {
  // For these fields the contact hands out a new list of new strings, so the first value is copied
  // before list and strings are freed. A contact without values gives a null list and the empty
  // text.
  auto* values = static_cast<GList*>(e_contact_get(contact, field));
  std::string first = values ? text_of(static_cast<const char*>(values->data)) : "";
  g_list_free_full(values, g_free);
  return first;
}

std::string full_name(EContact* contact) {
  // The strings read here still belong to the contact and must not be freed, unlike the list in
  // first_of.
  std::string name = trimmed(text_of(static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_FULL_NAME))));
  if (!name.empty()) return name;
  const std::string given = text_of(static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_GIVEN_NAME)));
  const std::string family = text_of(static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_FAMILY_NAME)));
  // Trimming removes the joining space when one part is missing: "Ana" without a family name gives
  // "Ana", and two empty parts give the empty text, on which summary_of relies for its next
  // choice.
  return trimmed(given + " " + family);
}

// Name, else organization, else e-mail, else phone.
nlohmann::json summary_of(EContact* contact) {
  const std::string email = first_of(contact, E_CONTACT_EMAIL);
  const std::string phone = first_of(contact, E_CONTACT_TEL);
  const std::string organization = text_of(static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_ORG)));
  std::string name = full_name(contact);
  if (name.empty()) name = organization;
  // A contact that has only a phone number is shown by that number. The name stays empty only when
  // all four sources are empty.
  if (name.empty()) name = email.empty() ? phone : email;
  nlohmann::json s = nlohmann::json::object();
  s["id"] = text_of(static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_UID)));
  s["name"] = name;
  s["organization"] = organization;
  s["email"] = email;
  s["phone"] = phone;
  return s;
}

// `fallback`: the failure when the data server gives no message of its own.
Ref<EBookClient> connect_book(ESource* source, const char* fallback, std::string& failure, GCancellable* cancellable) {
  GError* error = nullptr;
  EClient* client = e_book_client_connect_sync(source, velmar::eds::kConnectSeconds, cancellable, &error);
  if (!client) {
    failure = velmar::eds::take_message(error, fallback);
    return nullptr;
  }
  return Ref<EBookClient>(E_BOOK_CLIENT(client));
}

// The data server's text for a query, which it takes over.
std::string query_text(EBookQuery* query) {
  gchar* sexp = e_book_query_to_string(query);
  e_book_query_unref(query);
  std::string text = text_of(sexp);
  g_free(sexp);
  return text;
}

// Names only: full, given, family and nick names containing the query.
// The data server refuses a bare "#t": a field that contains the empty text
// is its own way of asking for every contact.
std::string name_query(const std::string& query) {
  if (query.empty()) return query_text(e_book_query_any_field_contains(""));
  EBookQuery* parts[] = {
      e_book_query_field_test(E_CONTACT_FULL_NAME, E_BOOK_QUERY_CONTAINS, query.c_str()),
      e_book_query_field_test(E_CONTACT_GIVEN_NAME, E_BOOK_QUERY_CONTAINS, query.c_str()),
      e_book_query_field_test(E_CONTACT_FAMILY_NAME, E_BOOK_QUERY_CONTAINS, query.c_str()),
      e_book_query_field_test(E_CONTACT_NICKNAME, E_BOOK_QUERY_CONTAINS, query.c_str()),
  };
  // TRUE gives the four parts over to the joined query, which query_text then releases. The count
  // must match the array when a field is added.
  return query_text(e_book_query_or(4, parts, TRUE));
}

// Goes below the contact fields to the vCard itself, so that the value carries a type such as
// WORK. The contact takes over the attribute, which must not be freed here.
void add_typed(EContact* contact, const char* name, const char* type, const std::string& value) {
  EVCardAttribute* attribute = e_vcard_attribute_new(nullptr, name);
  e_vcard_attribute_add_param_with_value(attribute, e_vcard_attribute_param_new(EVC_TYPE), type);
  e_vcard_append_attribute_with_value(E_VCARD(contact), attribute, value.c_str());
}

// A missing key, a value that is not a string and a text of white space all give the empty text,
// which the create entry treats as not given.
std::string field(const nlohmann::json& fields, const char* key) {
  auto it = fields.find(key);
  return it != fields.end() && it->is_string() ? trimmed(it->get<std::string>()) : "";
}

}  // namespace

extern "C" {

char* velmar_contacts_status(void) {
  return velmar::eds::bounded_text([](GCancellable* cancellable) -> char* {
    return copy_text(velmar::bridge::access_word(velmar::eds::access_state(PersonalService::Contacts, cancellable)));
  });
}

bool velmar_contacts_request_access(void) {
  return velmar::eds::bounded_yes(
      [](GCancellable* cancellable) { return velmar::eds::request_access(PersonalService::Contacts, cancellable); });
}

char* velmar_contacts_search(const char* query, int limit) {
  // A null or invalid query turns into the empty one, which asks for every contact.
  return velmar::eds::bounded_text([query = std::string(query && velmar::is_valid_utf8(query) ? query : ""),
                                    limit](GCancellable* cancellable) -> char* {
    // Any state but Authorized is refused. Unlike the calendar entries, this one does not call
    // request_access.
    if (velmar::eds::access_state(PersonalService::Contacts, cancellable) != velmar::bridge::AccessState::Authorized)
      return copy_failure("contacts access denied", "");
    const std::string text = trimmed(query);
    auto registry = velmar::eds::open_registry(cancellable);
    if (!registry) return copy_failure("contacts access denied", "");
    const std::string sexp = name_query(text);
    GList* books = e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_ADDRESS_BOOK);
    std::vector<nlohmann::json> found;
    std::string failure;
    // The first book that fails ends the loop, and the whole search answers with that failure
    // instead of a partial list.
    for (GList* at = books; at && failure.empty(); at = at->next) {
      auto client = connect_book(E_SOURCE(at->data), "contacts fetch failed", failure, cancellable);
      if (!client) break;
      GSList* contacts = nullptr;
      GError* error = nullptr;
      if (!e_book_client_get_contacts_sync(client.get(), sexp.c_str(), &contacts, cancellable, &error)) {
        failure = velmar::eds::take_message(error, "contacts fetch failed");
        break;
      }
      // Each summary copies its texts, so the contacts can be freed right after.
      for (GSList* c = contacts; c; c = c->next) found.push_back(summary_of(E_CONTACT(c->data)));
      g_slist_free_full(contacts, g_object_unref);
    }
    g_list_free_full(books, g_object_unref);
    if (!failure.empty()) return copy_failure(failure, "contacts fetch failed");
    // The user's order: by name, then by id so equal names keep one order.
    std::stable_sort(found.begin(), found.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
      const auto& an = a["name"].get_ref<const std::string&>();
      const auto& bn = b["name"].get_ref<const std::string&>();
      return an != bn ? g_utf8_collate(an.c_str(), bn.c_str()) < 0 : a["id"] < b["id"];
    });
    nlohmann::json out = nlohmann::json::array();
    for (auto& contact : found) {
      // A negative limit means no limit, and 0 gives an empty list. The cut comes after sorting,
      // so a limit of 20 returns the first 20 names over all books, not the first 20 read.
      if (limit >= 0 && out.size() >= static_cast<std::size_t>(static_cast<unsigned>(limit))) break;
      out.push_back(std::move(contact));
    }
    return copy_text(velmar::lossy_dump(out));
  });
}

char* velmar_contacts_create(const char* fields_json) {
  return velmar::eds::bounded_text(
      [fields_json = std::string(fields_json ? fields_json : "")](GCancellable* cancellable) -> char* {
    if (velmar::eds::access_state(PersonalService::Contacts, cancellable) != velmar::bridge::AccessState::Authorized)
      return copy_failure("contacts access denied", "");
    auto fields = velmar::parse_bounded(fields_json);
    if (!fields.is_object()) return copy_failure("invalid contact fields", "");
    const std::string given = field(fields, "givenName"), family = field(fields, "familyName");
    const std::string organization = field(fields, "organization"), email = field(fields, "email");
    const std::string phone = field(fields, "phone");

    auto registry = velmar::eds::open_registry(cancellable);
    if (!registry) return copy_failure("contacts access denied", "");
    // The reference returned here is ours, and book releases it on every way out.
    Ref<ESource> book(e_source_registry_ref_default_address_book(registry.get()));
    if (!book) return copy_failure("contact save failed", "");
    std::string failure;
    auto client = connect_book(book.get(), "contact save failed", failure, cancellable);
    if (!client) return copy_failure(failure, "");

    Ref<EContact> contact(e_contact_new());
    if (!given.empty()) e_contact_set(contact.get(), E_CONTACT_GIVEN_NAME, given.c_str());
    if (!family.empty()) e_contact_set(contact.get(), E_CONTACT_FAMILY_NAME, family.c_str());
    if (!organization.empty()) e_contact_set(contact.get(), E_CONTACT_ORG, organization.c_str());
    // An organization alone is a company card: it is filed and shown by that name.
    const std::string shown = given.empty() && family.empty() ? organization : trimmed(given + " " + family);
    e_contact_set(contact.get(), E_CONTACT_FULL_NAME, shown.c_str());
    e_contact_set(contact.get(), E_CONTACT_FILE_AS, shown.c_str());
    if (!email.empty()) add_typed(contact.get(), EVC_EMAIL, "WORK", email);
    if (!phone.empty()) add_typed(contact.get(), EVC_TEL, "CELL", phone);

    GError* error = nullptr;
    gchar* uid = nullptr;
    if (!e_book_client_add_contact_sync(client.get(), contact.get(), E_BOOK_OPERATION_FLAG_NONE, &uid, cancellable,
                                        &error))
      return copy_failure(velmar::eds::take_message(error, "contact save failed"), "");
    // The uid is assigned on saving, so it is copied into the local contact. Without this step the
    // summary returned below would lack the id of the stored contact.
    e_contact_set(contact.get(), E_CONTACT_UID, uid);
    g_free(uid);
    return copy_text(velmar::lossy_dump(summary_of(contact.get())));
  });
}

// Frees the texts returned by the contacts entries, which must therefore come from malloc; null is
// accepted.
void velmar_contacts_free(char* text) { std::free(text); }

}  // extern "C"
