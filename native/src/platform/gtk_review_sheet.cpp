/*
 * Shows one modal window at a time in which the user confirms a code or a document, and hands the
 * answer to a callback. The two show functions check all input first, then build a window around a
 * heap-allocated Sheet, and begin ties it to its parent and makes it the active one. Buttons,
 * Escape, the close box, a vanishing parent and an outside cancel all meet in finish, which
 * records the outcome; closed then tears down, deletes the Sheet and calls back. The shared state
 * is active_sheet, which is read and written on the main thread.
 */
#include "platform/gtk_review_sheet.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "device_verification_ui/comparison_code.hpp"
#include "device_verification_ui/review_kind.hpp"
#include "platform/main_loop.hpp"
#include "support/utf8.hpp"

namespace {

using velmar::device_verification_ui::comparison_code;
using velmar::device_verification_ui::formatted_code;
using velmar::device_verification_ui::ReviewKind;
using velmar::device_verification_ui::SheetResult;

// Counted in UTF-16 units, so a character outside the basic plane, such as most emoji, uses two of
// the 2048. The two limits below count bytes instead.
constexpr std::size_t kTextUnitsMax = 2048;
constexpr std::size_t kBodyMax = 65536;
// This is 4 MiB. Together with the limit above it keeps the lengths well within the gint that
// document_text casts them to.
constexpr std::size_t kDetailsMax = 4194304;
// Marks the window a sheet belongs to while the sheet is open.
constexpr const char* kSheetMark = "velmar-sheet";

// One open sheet: the dialog, what it must hand back, and how it ended.
struct Sheet {
  // Identifies the sheet to its caller: it is handed back with the result, and a cancel must carry
  // the same number. may_show refuses 0.
  std::uint64_t request = 0;
  SheetResult result = nullptr;
  GtkWidget* window = nullptr;
  // Registered as a weak pointer in begin, so GObject sets it to null if the parent goes first.
  // closed relies on that to skip the parent's clean-up.
  GtkWindow* parent = nullptr;
  // Stays null on a sheet that asks for no typed code; typed_matches then answers false and begin
  // moves no focus.
  GtkWidget* input = nullptr;
  GtkWidget* verify = nullptr;
  // The code handed back on approval, in the form comparison_code returned. It is also the code to
  // type when `comparison` is empty.
  std::string expected;
  // Set for document reviews: the code the user has to type, which for some kinds differs from
  // `expected`.
  std::optional<std::string> comparison;
  std::optional<std::string> observed;
  // 0 for cancelled, 1 for approved.
  int outcome = 0;
  // Set by finish when an outcome has been chosen; `completed` is set by closed when teardown
  // starts. Two flags are kept because teardown itself can raise signals that lead back here.
  bool finishing = false;
  bool completed = false;
  // True for a review without a typed code, where pressing the confirm button is enough.
  bool document_approval = false;
  // Holds the text passed as `details`, while document_details holds the summary passed as `body`.
  // Both buffers belong to their text views and are borrowed here.
  GtkTextBuffer* document_body = nullptr;
  GtkTextBuffer* document_details = nullptr;
  // The handler ids are kept so that closed can disconnect them before it touches the parent or
  // the window.
  gulong parent_destroy = 0;
  gulong parent_hide = 0;
  gulong window_destroy = 0;
};

// At most one verification or review sheet exists at a time.
Sheet* active_sheet = nullptr;

// The main thread is the one that owns the default main context.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// Accepts a visible window from this process's own GTK toplevels that has no sheet yet. The list
// is freed but its windows are not, because GTK lends them without a reference.
bool parent_accepts_sheet(GtkWindow* parent) {
  if (!GTK_IS_WINDOW(parent)) return false;
  GList* windows = gtk_window_list_toplevels();
  const bool ours = g_list_find(windows, parent) != nullptr;
  g_list_free(windows);
  return ours && gtk_widget_get_visible(GTK_WIDGET(parent)) && !g_object_get_data(G_OBJECT(parent), kSheetMark);
}

void set_accessible_name(GtkWidget* widget, const char* name) {
  atk_object_set_name(gtk_widget_get_accessible(widget), name);
}

// The text is shown literally, never read as Pango markup, so characters such as < or & in a name
// stay as they are. `width_chars` counts only when `wrap` is set.
GtkWidget* label(const std::string& text, bool wrap, int width_chars = 0) {
  GtkWidget* l = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(l), 0);
  if (wrap) {
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(l), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(l), width_chars);
  }
  return l;
}

void style(GtkWidget* l, int points, PangoWeight weight, bool monospace) {
  PangoAttrList* attrs = pango_attr_list_new();
  // Pango takes sizes in 1024ths of a point, so 16 points become 16384.
  pango_attr_list_insert(attrs, pango_attr_size_new(points * PANGO_SCALE));
  pango_attr_list_insert(attrs, pango_attr_weight_new(weight));
  if (monospace) pango_attr_list_insert(attrs, pango_attr_family_new("monospace"));
  gtk_label_set_attributes(GTK_LABEL(l), attrs);
  // The label holds its own reference to the list, so the one made here is given up.
  pango_attr_list_unref(attrs);
}

void monospace_entry(GtkWidget* entry, int points) {
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_size_new(points * PANGO_SCALE));
  pango_attr_list_insert(attrs, pango_attr_family_new("monospace"));
  gtk_entry_set_attributes(GTK_ENTRY(entry), attrs);
  pango_attr_list_unref(attrs);
}

void finish(Sheet* sheet, int outcome, const std::optional<std::string>& code);

// Ends a sheet once: cleans up, frees the slot and only then calls back, so
// the callback may open the next sheet at once.
void closed(Sheet* sheet) {
  // Destroying the window or leaving the parent could lead back here, so a second entry must do
  // nothing.
  if (sheet->completed) return;
  sheet->completed = true;
  if (sheet->parent) {
    // The handlers go before the mark and the weak pointer, so that nothing the parent does from
    // now on can reach a Sheet about to be deleted.
    g_signal_handler_disconnect(sheet->parent, sheet->parent_destroy);
    g_signal_handler_disconnect(sheet->parent, sheet->parent_hide);
    g_object_set_data(G_OBJECT(sheet->parent), kSheetMark, nullptr);
    g_object_remove_weak_pointer(G_OBJECT(sheet->parent), reinterpret_cast<gpointer*>(&sheet->parent));
  }
  // The texts are emptied while the views, and so the borrowed buffers, still exist; after the
  // window is destroyed these pointers could no longer be used.
  for (GtkTextBuffer* buffer : {sheet->document_body, sheet->document_details})
    if (buffer) gtk_text_buffer_set_text(buffer, "", 0);
  sheet->document_body = sheet->document_details = nullptr;
  if (sheet->window) {
    // Without this, destroying the window would run on_window_destroyed for a sheet that is
    // already closing.
    g_signal_handler_disconnect(sheet->window, sheet->window_destroy);
    gtk_widget_destroy(sheet->window);
  }
  // Everything the callback needs is copied out, because the Sheet is deleted before the call.
  // `code` is a local copy, so the pointer given to the callback holds only until the callback
  // returns.
  const auto result = sheet->result;
  const auto request = sheet->request;
  const int outcome = sheet->finishing ? sheet->outcome : 0;
  const auto code = sheet->observed;
  // Must come before the callback: may_show refuses a new sheet while this is set.
  if (active_sheet == sheet) active_sheet = nullptr;
  delete sheet;
  if (result)
    result(request, outcome, code ? code->c_str() : nullptr, code ? static_cast<std::int64_t>(code->size()) : 0);
}

// Deletes the sheet through closed and runs the callback before it returns, so no caller may touch
// `sheet` afterwards.
void finish(Sheet* sheet, int outcome, const std::optional<std::string>& code) {
  if (sheet->finishing || sheet->completed) return;  // the first outcome wins
  sheet->finishing = true;
  sheet->outcome = outcome;
  // A cancelled sheet never reports a code, whatever the caller passed.
  sheet->observed = outcome == 0 ? std::nullopt : code;
  gtk_widget_set_sensitive(sheet->verify, FALSE);
  closed(sheet);
}

// A device verification has no `comparison` and asks for `expected`; a document review asks for
// `comparison`.
const std::string& code_to_type(const Sheet* sheet) { return sheet->comparison ? *sheet->comparison : sheet->expected; }

bool typed_matches(const Sheet* sheet) {
  if (!sheet->input) return false;
  // Both sides are compared in the form comparison_code gives, so the grouping used for display
  // does not matter. Text it cannot read as a code yields no value and does not match.
  const auto typed = comparison_code(gtk_entry_get_text(GTK_ENTRY(sheet->input)));
  return typed && *typed == code_to_type(sheet);
}

// Runs on each edit, so the confirm button goes grey again as soon as a matching code is changed.
void on_changed(GtkEditable*, gpointer data) {
  auto* sheet = static_cast<Sheet*>(data);
  gtk_widget_set_sensitive(sheet->verify, !sheet->finishing && typed_matches(sheet));
}

void on_approve(GtkWidget*, gpointer data) {
  auto* sheet = static_cast<Sheet*>(data);
  if (sheet->finishing) return;
  // The match is tested again here and does not rest on the button's state. The code reported is
  // `expected`, even if the user typed a different `comparison`. It is copied into a temporary
  // optional for the call, so it outlives the Sheet that finish deletes.
  if (sheet->document_approval || typed_matches(sheet)) finish(sheet, 1, sheet->expected);
}

void on_cancel(GtkWidget*, gpointer data) { finish(static_cast<Sheet*>(data), 0, std::nullopt); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  finish(static_cast<Sheet*>(data), 0, std::nullopt);
  return TRUE;  // the sheet closes itself through finish
}

// Connected on the window, so Escape is seen before the focused field gets the key. Other keys
// return FALSE and go on to that field.
gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  finish(static_cast<Sheet*>(data), 0, std::nullopt);
  return TRUE;
}

// The code must be read on the other device and typed: a pasted or dropped
// code proves nothing about what that device shows.
void refuse_paste(GtkEntry* entry, gpointer) { g_signal_stop_emission_by_name(entry, "paste-clipboard"); }
// Middle click inserts the primary selection without the paste signal above. TRUE stops the press
// before the entry handles it; other buttons pass.
gboolean refuse_middle_click(GtkWidget*, GdkEventButton* event, gpointer) { return event->button == 2; }

// Called before button_row, so `verify` is still null when "changed" is connected. That works
// because nothing alters the text until the sheet is on screen; prefilling the field here would
// break it.
GtkWidget* code_entry(Sheet* sheet, const char* placeholder, const char* accessible) {
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), placeholder);
  monospace_entry(entry, 13);
  // Enter presses the window's default button, which begin sets to `verify`. While the code does
  // not match, that button is insensitive.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  // A GTK entry accepts dropped text by default, so it has to be withdrawn as a drop target.
  gtk_drag_dest_unset(entry);
  set_accessible_name(entry, accessible);
  g_signal_connect(entry, "changed", G_CALLBACK(on_changed), sheet);
  g_signal_connect(entry, "paste-clipboard", G_CALLBACK(refuse_paste), nullptr);
  g_signal_connect(entry, "button-press-event", G_CALLBACK(refuse_middle_click), nullptr);
  sheet->input = entry;
  return entry;
}

// Every sheet needs this row before begin, since finish, on_changed and begin all use the `verify`
// it stores. Pass `enabled` as false where a code must be typed first.
GtkWidget* button_row(Sheet* sheet, const std::string& confirm, bool enabled) {
  GtkWidget* row = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(row), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(row), 8);
  GtkWidget* cancel = gtk_button_new_with_label("Cancel");
  GtkWidget* verify = gtk_button_new_with_label(confirm.c_str());
  // gtk_window_set_default in begin accepts only a widget that can be a default.
  gtk_widget_set_can_default(verify, TRUE);
  gtk_widget_set_sensitive(verify, enabled);
  g_signal_connect(cancel, "clicked", G_CALLBACK(on_cancel), sheet);
  g_signal_connect(verify, "clicked", G_CALLBACK(on_approve), sheet);
  gtk_container_add(GTK_CONTAINER(row), cancel);
  gtk_container_add(GTK_CONTAINER(row), verify);
  sheet->verify = verify;
  return row;
}

// A read-only, selectable text of the given height.
GtkWidget* document_text(const char* bytes, std::size_t length, bool monospace, int height, const char* accessible,
                         GtkTextBuffer** kept) {
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), monospace);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 8);
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 8);
  gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), 8);
  gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), 8);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  // The length is given in bytes, so the text needs no terminator. The buffer takes valid UTF-8
  // only, which the caller has checked; a null `bytes` arrives with length 0.
  gtk_text_buffer_set_text(buffer, bytes ? bytes : "", static_cast<gint>(length));
  set_accessible_name(view, accessible);
  *kept = buffer;
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  // No sideways scrolling: long lines wrap, so no part of the text can sit out of view to the
  // right.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
  gtk_widget_set_size_request(scroll, -1, height);
  gtk_container_add(GTK_CONTAINER(scroll), view);
  return scroll;
}

// Serves both "destroy" and "hide" of the parent. Whichever comes first ends the sheet, and closed
// disconnects the other.
void on_parent_gone(GtkWidget*, gpointer data) { finish(static_cast<Sheet*>(data), 0, std::nullopt); }

void on_window_destroyed(GtkWidget*, gpointer data) {
  // Destroyed from outside, as when the application tears its windows down.
  auto* sheet = static_cast<Sheet*>(data);
  // Clearing these two makes closed skip its own disconnect and destroy, as the window is already
  // on its way out.
  sheet->window_destroy = 0;
  sheet->window = nullptr;
  finish(sheet, 0, std::nullopt);
}

// Builds the window without showing it or making it active. Nothing owns the result until begin,
// so callers do all their refusing before this call and must not return early after it.
Sheet* new_sheet(std::uint64_t request, GtkWindow* parent, SheetResult result, std::string expected, int width,
                 int height, const std::string& title) {
  auto* sheet = new Sheet{};
  sheet->request = request;
  sheet->result = result;
  sheet->expected = std::move(expected);
  sheet->parent = parent;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  sheet->window = window;
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_transient_for(GTK_WINDOW(window), parent);
  gtk_window_set_attached_to(GTK_WINDOW(window), GTK_WIDGET(parent));
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), sheet);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), sheet);
  // This id is stored, unlike the two above, because closed has to disconnect it before destroying
  // the window itself.
  sheet->window_destroy = g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), sheet);
  return sheet;
}

GtkWidget* stack(Sheet* sheet) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 20);
  gtk_container_add(GTK_CONTAINER(sheet->window), box);
  return box;
}

void add(GtkWidget* box, GtkWidget* row) { gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0); }

// The last step of showing a sheet: the window must be filled and `verify` set. From here on the
// callback will come, once.
void begin(Sheet* sheet) {
  GtkWidget* parent = GTK_WIDGET(sheet->parent);
  g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&sheet->parent));
  sheet->parent_destroy = g_signal_connect(parent, "destroy", G_CALLBACK(on_parent_gone), sheet);
  sheet->parent_hide = g_signal_connect(parent, "hide", G_CALLBACK(on_parent_gone), sheet);
  // A non-null mark makes parent_accepts_sheet refuse this window until closed clears it.
  g_object_set_data(G_OBJECT(parent), kSheetMark, sheet);
  active_sheet = sheet;
  gtk_window_set_default(GTK_WINDOW(sheet->window), sheet->verify);
  gtk_widget_show_all(sheet->window);
  gtk_window_present(GTK_WINDOW(sheet->window));
  if (sheet->input) gtk_widget_grab_focus(sheet->input);
}

// The thread test stands first, so neither active_sheet nor GTK is touched from another thread.
// The parent is looked at last, once it is known not to be null.
bool may_show(std::uint64_t request, void* parent, SheetResult result) {
  return on_main_thread() && request != 0 && parent && result && !active_sheet &&
         parent_accepts_sheet(static_cast<GtkWindow*>(parent));
}

// Both the host and its own shim: shim() returns this object, and the show and cancel calls go on
// to the C functions below.
class GtkSheetHost final : public velmar::device_verification_ui::SheetHost,
                           public velmar::device_verification_ui::SheetShim {
 public:
  GtkSheetHost(std::function<void*()> main_window, std::function<void()> emit)
      : main_window_(std::move(main_window)), emit_(std::move(emit)) {}
  void emit_state_changed() override {
    if (emit_) emit_();
  }
  bool post_main(std::function<void()> fn) override {
    // Queueing reports no failure, so the answer is always true; `fn` has not run yet when this
    // returns.
    velmar::post_main(std::move(fn));
    return true;
  }
  void* main_window() override { return main_window_ ? main_window_() : nullptr; }
  SheetShim& shim() override { return *this; }
  bool show_verification(std::uint64_t request, void* parent, const char* text, const char* expected, bool preview,
                         SheetResult result) override {
    return velmar_chat_verification_show(request, parent, text, expected, preview, result);
  }
  bool show_review(std::uint64_t request, void* parent, const char* body, std::size_t body_length,
                   const char* details, std::size_t details_length, const char* expected, const char* comparison,
                   std::uint8_t kind, SheetResult result) override {
    return velmar_document_review_show(request, parent, body, body_length, details, details_length, expected,
                                       comparison, kind, result);
  }
  void cancel(std::uint64_t request) override { velmar_chat_verification_cancel(request); }

 private:
  std::function<void*()> main_window_;
  std::function<void()> emit_;
};

}  // namespace

extern "C" bool velmar_chat_verification_show(std::uint64_t request, void* parent, const char* text,
                                              const char* expected, bool preview, SheetResult result) {
  // False means that no sheet was made and `result` will not be called. The null tests come first
  // because the lines below read both strings.
  if (!text || !expected || !may_show(request, parent, result)) return false;
  const std::string_view body(text);
  if (!velmar::is_valid_utf8(body) || velmar::device_verification_ui::utf16_units(body) > kTextUnitsMax) return false;
  auto code = comparison_code(expected);
  if (!code) return false;

  const bool local = (static_cast<unsigned>(preview) & 1) != 0;
  Sheet* sheet = new_sheet(request, static_cast<GtkWindow*>(parent), result, *code, 600, 500,
                           local ? "Velmar — Local verification preview" : "Velmar — Verify chat devices");
  GtkWidget* box = stack(sheet);
  if (local) {
    GtkWidget* note = label("Local preview · no account or device will be verified", true, 80);
    gtk_style_context_add_class(gtk_widget_get_style_context(note), "dim-label");
    add(box, note);
  }
  GtkWidget* heading = label("Compare both devices", false);
  style(heading, 16, PANGO_WEIGHT_BOLD, false);
  add(box, heading);
  // Each line is a paragraph of its own direction, so a name written right
  // to left cannot reorder the words around it.
  GtkWidget* about = label(std::string(body), true, 80);
  style(about, 12, PANGO_WEIGHT_NORMAL, false);
  add(box, about);
  add(box, label("Reach the intended person in person or through a trusted channel. Both devices must show the same "
                 "complete code. A code copied from this window does not verify the other device.",
                 true, 80));
  // Not selectable: the other device's code must be read there and typed.
  GtkWidget* shown = label(formatted_code(*code), true, 80);
  style(shown, 15, PANGO_WEIGHT_MEDIUM, true);
  set_accessible_name(shown, "This device's full verification code");
  add(box, shown);
  add(box, label("Full code from the other device", false));
  add(box, code_entry(sheet, "All 64 hex characters; spaces and line breaks are allowed",
                      "Code from the other device"));
  // The button starts insensitive; on_changed enables it when the typed code matches.
  add(box, button_row(sheet, local ? "Test verification" : "Verify devices", false));
  begin(sheet);
  return true;
}

extern "C" bool velmar_document_review_show(std::uint64_t request, void* parent, const char* body,
                                            std::size_t body_length, const char* details,
                                            std::size_t details_length, const char* expected, const char* comparison,
                                            std::uint8_t kind, SheetResult result) {
  // An unknown kind gives no value and is refused below, before any field of the review is used.
  const auto review = velmar::device_verification_ui::review_kind(kind);
  if (!review || !body || !expected || !comparison || body_length == 0 || body_length > kBodyMax ||
      details_length > kDetailsMax || (details_length > 0 && (!review->shows_document || !details)) ||
      !may_show(request, parent, result))
    return false;
  const std::string_view summary(body, body_length);
  // A null `details` is allowed with length 0, and becomes an empty text. For a kind that shows no
  // document, a length above 0 has already been refused.
  const std::string_view content(details ? details : "", details_length);
  if (!velmar::is_valid_utf8(summary) || (review->shows_document && !velmar::is_valid_utf8(content))) return false;
  auto want = comparison_code(expected);
  auto other = comparison_code(comparison);
  // Unless the kind compares another code, both codes must be the same one. With codes A and B, an
  // ordinary kind is refused, while a comparing kind has the user type B and reports A.
  if (!want || !other || (!velmar::device_verification_ui::compares_other_code(kind) && *want != *other))
    return false;

  const bool typed = review->needs_code;
  Sheet* sheet = new_sheet(request, static_cast<GtkWindow*>(parent), result, *want, 700, typed ? 730 : 720,
                           "Velmar — " + std::string(review->title));
  sheet->comparison = *other;
  // Lets on_approve accept the button alone. The same condition leaves out the code field and
  // enables the button from the start.
  sheet->document_approval = !typed;
  GtkWidget* box = stack(sheet);
  GtkWidget* heading = label(std::string(review->title), false);
  style(heading, 16, PANGO_WEIGHT_BOLD, false);
  add(box, heading);
  add(box, label(std::string(review->explanation), true, 94));
  // With a document the summary takes 180, leaving 300 for the document text. Without one it gets
  // 340 if the code rows follow, and 420 if they do not.
  const int summary_height = review->shows_document ? 180 : typed ? 340 : 420;
  add(box, document_text(body, body_length, false, summary_height, "Exact company, recipients and approved keys",
                         &sheet->document_details));
  if (review->shows_document)
    add(box, document_text(details, details_length, true, 300, "Read-only document content", &sheet->document_body));
  if (typed) {
    // Shows `comparison`, the same code that typed_matches will look for, not `expected`.
    GtkWidget* shown = label(formatted_code(*other), true, 94);
    style(shown, 15, PANGO_WEIGHT_MEDIUM, true);
    add(box, shown);
    // The field is named by the row above it, so assistive tools find it.
    const char* row = kind == 9 ? "New device's full document code" : "Full document code from the other device";
    add(box, label(row, false));
    add(box, code_entry(sheet, "All 64 hex characters from the other device", row));
  }
  add(box, button_row(sheet, std::string(review->confirm), !typed));
  begin(sheet);
  return true;
}

// A cancel that arrives late is ignored: if request 7 has ended and 8 is open, cancelling 7 leaves
// 8 alone. When it does match, the callback runs before this returns.
extern "C" void velmar_chat_verification_cancel(std::uint64_t request) {
  if (!on_main_thread() || !active_sheet || active_sheet->request != request) return;
  finish(active_sheet, 0, std::nullopt);
}

namespace velmar {

void end_open_sheet() {
  // finish clears active_sheet and runs the waiting callback before this returns, so a caller can
  // count on the answer having been given.
  if (on_main_thread() && active_sheet) finish(active_sheet, 0, std::nullopt);
}

std::shared_ptr<device_verification_ui::SheetHost> make_gtk_sheet_host(std::function<void*()> main_window,
                                                                       std::function<void()> emit_state) {
  return std::make_shared<GtkSheetHost>(std::move(main_window), std::move(emit_state));
}

}  // namespace velmar
