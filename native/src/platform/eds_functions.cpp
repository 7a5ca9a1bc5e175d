// The calendar and contact library functions the entries call, each loading
// the libraries and looking itself up on its first call (eds_library.hpp).
// Each definition repeats the library's own declaration, which the compiler
// checks against the headers. The program exports its symbols (GTK asks for
// that), so the libraries' calls of these names may come here too: each then
// finds the library's own function, which is what it wanted. A function the
// entries start to use goes in this list, or the program does not link.
#include <libebook/libebook.h>
#include <libecal/libecal.h>

#include <atomic>

#include "platform/eds_library.hpp"

// No static local: a library's start may call the function whose first call
// is loading it, and a static's guard would wait for itself.
#define VELMAR_EDS_FUNCTION(result, name, parameters, arguments)                     \
  extern "C" result name parameters {                                                \
    static std::atomic<void*> found{nullptr};                                        \
    void* function = found.load(std::memory_order_acquire);                          \
    if (!function) {                                                                 \
      function = velmar::eds::library_function(#name);                               \
      found.store(function, std::memory_order_release);                              \
    }                                                                                \
    return reinterpret_cast<decltype(&name)>(function) arguments;                    \
  }

// Each line here becomes a forwarding definition: the name is turned into text for dlsym, the
// pointer found is cached, and the arguments are passed on in the order of the last list, which
// must match the parameters. Two threads making the first call together may both look the name up,
// which only repeats the work. The lookup never returns null: it ends the process when no library
// has the name, also when none could be loaded, so libraries_loaded() has to be true before any of
// these is called. The get_type entries are needed though rarely named, since cast macros such as
// E_CAL_COMPONENT call them.
VELMAR_EDS_FUNCTION(gboolean, e_book_client_add_contact_sync, (EBookClient* client, EContact* contact, guint32 opflags, gchar** out_added_uid, GCancellable* cancellable, GError** error), (client, contact, opflags, out_added_uid, cancellable, error))
VELMAR_EDS_FUNCTION(EClient*, e_book_client_connect_sync, (ESource* source, guint32 wait_for_connected_seconds, GCancellable* cancellable, GError** error), (source, wait_for_connected_seconds, cancellable, error))
VELMAR_EDS_FUNCTION(gboolean, e_book_client_get_contacts_sync, (EBookClient* client, const gchar* sexp, GSList** out_contacts, GCancellable* cancellable, GError** error), (client, sexp, out_contacts, cancellable, error))
VELMAR_EDS_FUNCTION(GType, e_book_client_get_type, (), ())
VELMAR_EDS_FUNCTION(EBookQuery*, e_book_query_any_field_contains, (const gchar* value), (value))
VELMAR_EDS_FUNCTION(EBookQuery*, e_book_query_field_test, (EContactField field, EBookQueryTest test, const gchar* value), (field, test, value))
VELMAR_EDS_FUNCTION(EBookQuery*, e_book_query_or, (gint nqs, EBookQuery** qs, gboolean unref), (nqs, qs, unref))
VELMAR_EDS_FUNCTION(gchar*, e_book_query_to_string, (EBookQuery* q), (q))
VELMAR_EDS_FUNCTION(void, e_book_query_unref, (EBookQuery* q), (q))
VELMAR_EDS_FUNCTION(EClient*, e_cal_client_connect_sync, (ESource* source, ECalClientSourceType source_type, guint32 wait_for_connected_seconds, GCancellable* cancellable, GError** error), (source, source_type, wait_for_connected_seconds, cancellable, error))
VELMAR_EDS_FUNCTION(gboolean, e_cal_client_create_object_sync, (ECalClient* client, ICalComponent* icalcomp, ECalOperationFlags opflags, gchar** out_uid, GCancellable* cancellable, GError** error), (client, icalcomp, opflags, out_uid, cancellable, error))
VELMAR_EDS_FUNCTION(gboolean, e_cal_client_get_object_list_as_comps_sync, (ECalClient* client, const gchar* sexp, GSList** out_ecalcomps, GCancellable* cancellable, GError** error), (client, sexp, out_ecalcomps, cancellable, error))
VELMAR_EDS_FUNCTION(gboolean, e_cal_client_get_object_sync, (ECalClient* client, const gchar* uid, const gchar* rid, ICalComponent** out_icalcomp, GCancellable* cancellable, GError** error), (client, uid, rid, out_icalcomp, cancellable, error))
VELMAR_EDS_FUNCTION(gboolean, e_cal_client_get_objects_for_uid_sync, (ECalClient* client, const gchar* uid, GSList** out_ecalcomps, GCancellable* cancellable, GError** error), (client, uid, out_ecalcomps, cancellable, error))
VELMAR_EDS_FUNCTION(GType, e_cal_client_get_type, (), ())
VELMAR_EDS_FUNCTION(gboolean, e_cal_client_modify_object_sync, (ECalClient* client, ICalComponent* icalcomp, ECalObjModType mod, ECalOperationFlags opflags, GCancellable* cancellable, GError** error), (client, icalcomp, mod, opflags, cancellable, error))
VELMAR_EDS_FUNCTION(gboolean, e_cal_client_remove_object_sync, (ECalClient* client, const gchar* uid, const gchar* rid, ECalObjModType mod, ECalOperationFlags opflags, GCancellable* cancellable, GError** error), (client, uid, rid, mod, opflags, cancellable, error))
VELMAR_EDS_FUNCTION(void, e_cal_client_set_default_timezone, (ECalClient* client, ICalTimezone* zone), (client, zone))
VELMAR_EDS_FUNCTION(ICalTimezone*, e_cal_client_tzlookup_cb, (const gchar* tzid, gpointer ecalclient, GCancellable* cancellable, GError** error), (tzid, ecalclient, cancellable, error))
VELMAR_EDS_FUNCTION(ICalComponent*, e_cal_component_get_icalcomponent, (ECalComponent* comp), (comp))
VELMAR_EDS_FUNCTION(GType, e_cal_component_get_type, (), ())
VELMAR_EDS_FUNCTION(gboolean, e_cal_recur_generate_instances_sync, (ICalComponent* icalcomp, ICalTime* interval_start, ICalTime* interval_end, ECalRecurInstanceCb callback, gpointer callback_user_data, ECalRecurResolveTimezoneCb get_tz_callback, gpointer get_tz_callback_user_data, ICalTimezone* default_timezone, GCancellable* cancellable, GError** error), (icalcomp, interval_start, interval_end, callback, callback_user_data, get_tz_callback, get_tz_callback_user_data, default_timezone, cancellable, error))
VELMAR_EDS_FUNCTION(gchar*, e_cal_util_component_get_recurid_as_string, (ICalComponent* icalcomp), (icalcomp))
VELMAR_EDS_FUNCTION(gboolean, e_cal_util_component_has_recurrences, (ICalComponent* icalcomp), (icalcomp))
VELMAR_EDS_FUNCTION(gboolean, e_cal_util_component_is_instance, (ICalComponent* icalcomp), (icalcomp))
VELMAR_EDS_FUNCTION(guint, e_cal_util_component_remove_property_by_kind, (ICalComponent* icalcomp, ICalPropertyKind kind, gboolean all), (icalcomp, kind, all))
VELMAR_EDS_FUNCTION(GType, e_client_get_type, (), ())
VELMAR_EDS_FUNCTION(gboolean, e_client_is_readonly, (EClient* client), (client))
VELMAR_EDS_FUNCTION(gpointer, e_contact_get, (EContact* contact, EContactField field_id), (contact, field_id))
VELMAR_EDS_FUNCTION(gconstpointer, e_contact_get_const, (EContact* contact, EContactField field_id), (contact, field_id))
VELMAR_EDS_FUNCTION(GType, e_contact_get_type, (), ())
VELMAR_EDS_FUNCTION(EContact*, e_contact_new, (), ())
VELMAR_EDS_FUNCTION(void, e_contact_set, (EContact* contact, EContactField field_id, gconstpointer value), (contact, field_id, value))
VELMAR_EDS_FUNCTION(const gchar*, e_source_get_display_name, (ESource* source), (source))
VELMAR_EDS_FUNCTION(gpointer, e_source_get_extension, (ESource* source, const gchar* extension_name), (source, extension_name))
VELMAR_EDS_FUNCTION(const gchar*, e_source_get_parent, (ESource* source), (source))
VELMAR_EDS_FUNCTION(GType, e_source_get_type, (), ())
VELMAR_EDS_FUNCTION(const gchar*, e_source_get_uid, (ESource* source), (source))
VELMAR_EDS_FUNCTION(GType, e_source_registry_get_type, (), ())
VELMAR_EDS_FUNCTION(GList*, e_source_registry_list_enabled, (ESourceRegistry* registry, const gchar* extension_name), (registry, extension_name))
VELMAR_EDS_FUNCTION(ESourceRegistry*, e_source_registry_new_sync, (GCancellable* cancellable, GError** error), (cancellable, error))
VELMAR_EDS_FUNCTION(ESource*, e_source_registry_ref_default_address_book, (ESourceRegistry* registry), (registry))
VELMAR_EDS_FUNCTION(ESource*, e_source_registry_ref_source, (ESourceRegistry* registry, const gchar* uid), (registry, uid))
VELMAR_EDS_FUNCTION(gchar*, e_source_selectable_dup_color, (ESourceSelectable* extension), (extension))
VELMAR_EDS_FUNCTION(gchar*, e_util_generate_uid, (), ())
VELMAR_EDS_FUNCTION(void, e_vcard_append_attribute_with_value, (EVCard* evcard, EVCardAttribute* attr, const gchar* value), (evcard, attr, value))
VELMAR_EDS_FUNCTION(void, e_vcard_attribute_add_param_with_value, (EVCardAttribute* attr, EVCardAttributeParam* param, const gchar* value), (attr, param, value))
VELMAR_EDS_FUNCTION(EVCardAttribute*, e_vcard_attribute_new, (const gchar* attr_group, const gchar* attr_name), (attr_group, attr_name))
VELMAR_EDS_FUNCTION(EVCardAttributeParam*, e_vcard_attribute_param_new, (const gchar* name), (name))
VELMAR_EDS_FUNCTION(GType, e_vcard_get_type, (), ())
VELMAR_EDS_FUNCTION(ICalComponent*, i_cal_component_clone, (ICalComponent* component), (component))
VELMAR_EDS_FUNCTION(const gchar*, i_cal_component_get_description, (ICalComponent* comp), (comp))
VELMAR_EDS_FUNCTION(ICalTime*, i_cal_component_get_dtend, (ICalComponent* comp), (comp))
VELMAR_EDS_FUNCTION(ICalTime*, i_cal_component_get_dtstart, (ICalComponent* comp), (comp))
VELMAR_EDS_FUNCTION(ICalProperty*, i_cal_component_get_first_property, (ICalComponent* component, ICalPropertyKind kind), (component, kind))
VELMAR_EDS_FUNCTION(const gchar*, i_cal_component_get_location, (ICalComponent* comp), (comp))
VELMAR_EDS_FUNCTION(const gchar*, i_cal_component_get_summary, (ICalComponent* comp), (comp))
VELMAR_EDS_FUNCTION(const gchar*, i_cal_component_get_uid, (ICalComponent* comp), (comp))
VELMAR_EDS_FUNCTION(ICalComponent*, i_cal_component_new_vevent, (), ())
VELMAR_EDS_FUNCTION(void, i_cal_component_set_description, (ICalComponent* comp, const gchar* v), (comp, v))
VELMAR_EDS_FUNCTION(void, i_cal_component_set_dtend, (ICalComponent* comp, ICalTime* v), (comp, v))
VELMAR_EDS_FUNCTION(void, i_cal_component_set_dtstart, (ICalComponent* comp, ICalTime* v), (comp, v))
VELMAR_EDS_FUNCTION(void, i_cal_component_set_location, (ICalComponent* comp, const gchar* v), (comp, v))
VELMAR_EDS_FUNCTION(void, i_cal_component_set_recurrenceid, (ICalComponent* comp, ICalTime* v), (comp, v))
VELMAR_EDS_FUNCTION(void, i_cal_component_set_summary, (ICalComponent* comp, const gchar* v), (comp, v))
VELMAR_EDS_FUNCTION(void, i_cal_component_set_uid, (ICalComponent* comp, const gchar* v), (comp, v))
VELMAR_EDS_FUNCTION(const gchar*, i_cal_parameter_get_tzid, (const ICalParameter* value), (value))
VELMAR_EDS_FUNCTION(ICalTime*, i_cal_property_get_datetime_with_component, (ICalProperty* prop, ICalComponent* comp), (prop, comp))
VELMAR_EDS_FUNCTION(ICalParameter*, i_cal_property_get_first_parameter, (ICalProperty* prop, ICalParameterKind kind), (prop, kind))
VELMAR_EDS_FUNCTION(void, i_cal_time_adjust, (ICalTime* tt, const gint days, const gint hours, const gint minutes, const gint seconds), (tt, days, hours, minutes, seconds))
VELMAR_EDS_FUNCTION(gchar*, i_cal_time_as_ical_string, (const ICalTime* tt), (tt))
VELMAR_EDS_FUNCTION(time_t, i_cal_time_as_timet_with_zone, (const ICalTime* tt, const ICalTimezone* zone), (tt, zone))
VELMAR_EDS_FUNCTION(ICalTime*, i_cal_time_clone, (const ICalTime* timetype), (timetype))
VELMAR_EDS_FUNCTION(ICalTime*, i_cal_time_convert_to_zone, (const ICalTime* tt, ICalTimezone* zone), (tt, zone))
VELMAR_EDS_FUNCTION(gint, i_cal_time_get_day, (const ICalTime* timetype), (timetype))
VELMAR_EDS_FUNCTION(gint, i_cal_time_get_month, (const ICalTime* timetype), (timetype))
VELMAR_EDS_FUNCTION(ICalTimezone*, i_cal_time_get_timezone, (const ICalTime* tt), (tt))
VELMAR_EDS_FUNCTION(gint, i_cal_time_get_year, (const ICalTime* timetype), (timetype))
VELMAR_EDS_FUNCTION(gboolean, i_cal_time_is_date, (const ICalTime* tt), (tt))
VELMAR_EDS_FUNCTION(gboolean, i_cal_time_is_null_time, (const ICalTime* tt), (tt))
VELMAR_EDS_FUNCTION(gboolean, i_cal_time_is_utc, (const ICalTime* tt), (tt))
VELMAR_EDS_FUNCTION(gboolean, i_cal_time_is_valid_time, (const ICalTime* tt), (tt))
VELMAR_EDS_FUNCTION(ICalTime*, i_cal_time_new_from_string, (const gchar* str), (str))
VELMAR_EDS_FUNCTION(ICalTime*, i_cal_time_new_from_timet_with_zone, (const time_t v, gint is_date, ICalTimezone* zone), (v, is_date, zone))
VELMAR_EDS_FUNCTION(ICalTime*, i_cal_time_new_null_time, (), ())
VELMAR_EDS_FUNCTION(void, i_cal_time_set_date, (ICalTime* timetype, gint year, gint month, gint day), (timetype, year, month, day))
VELMAR_EDS_FUNCTION(void, i_cal_time_set_is_date, (ICalTime* timetype, gboolean is_date), (timetype, is_date))
VELMAR_EDS_FUNCTION(void, i_cal_time_set_timezone, (ICalTime* tt, const ICalTimezone* zone), (tt, zone))
VELMAR_EDS_FUNCTION(ICalTimezone*, i_cal_timezone_get_builtin_timezone, (const gchar* location), (location))
VELMAR_EDS_FUNCTION(ICalTimezone*, i_cal_timezone_get_utc_timezone, (), ())
VELMAR_EDS_FUNCTION(gchar*, isodate_from_time_t, (time_t t), (t))
