// The native sheets on a real X display (Xvfb with a window manager), driven
// with real input through XTEST (xdotool) as a person meets them: the code
// read from the other device typed and approved, a wrong code that keeps the
// confirm button disabled, a paste refused, Escape and a closing parent
// ending the sheet with one answer, the calls the sheet refuses, and each
// sheet worked through the accessibility bus by its names and ended every way.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "device_verification_ui/native_prompt.hpp"
#include "platform/atspi_client.hpp"
#include "platform/gtk_review_sheet.hpp"
#include "support/bounded_child.hpp"
#include "support/child_server.hpp"

namespace velmar {
namespace {

using namespace std::chrono_literals;
using namespace device_verification_ui;
using Kind = NativeUiOutcome::Kind;

// One identifier serves the tests that start a prompt through ask().
// TypingTheOtherDevicesCodeApproves expects it back in the approval, beside the code.
constexpr ItemId kCeremony{0x6b, 0x1e, 0x22, 0x9c, 0x10, 0x0a, 0x4f, 0x31, 0x9d, 0x42, 0x5e, 0x77, 0x08, 0x13, 0xa1, 0xc4};

// Fills a code from a small seed, the arithmetic wrapping at 256: seed 1 starts 31, 38, 45, and
// seed 13 starts at 403 - 256 = 147. Two seeds of this file give codes that differ in every byte,
// so a mix-up of the expected and the other code cannot pass unnoticed.
CodeBytes code_of(std::uint8_t seed) {
  CodeBytes code{};
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
  return code;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 0x7F become where char is signed.
std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The main loop stands still while the tool runs, so success means only that the input was sent. A
// caller has to pump afterwards before it looks for the effect.
bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return test::run_bounded(std::move(args)).exit_code == 0;
}

// Runs the main loop until `done`, for at most `limit`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  // The condition is tested before the deadline, so one that already holds succeeds whatever the
  // limit. The iteration does not block, which lets both be looked at again even when no event
  // comes; the 2 ms sleep keeps an idle loop from spinning.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

// Searches depth first, the root itself included, and stops at the first match. The child list
// belongs to the caller and is freed here, but the widgets in it do not, so the result is a
// borrowed pointer that is good only while the widget lives.
GtkWidget* find_widget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
  if (match(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_widget(GTK_WIDGET(c->data), match);
  g_list_free(children);
  return found;
}

// A widget may have no accessible name, and building a std::string from null is undefined, hence
// the test of n before the comparison.
GtkWidget* by_accessible_name(GtkWidget* root, const char* name) {
  return find_widget(root, [name](GtkWidget* w) {
    const char* n = atk_object_get_name(gtk_widget_get_accessible(w));
    return n && std::string(n) == name;
  });
}

// A button built around a child widget of its own can have a null label, so the label is tested
// before it is compared. The match is on the whole text, case included.
GtkWidget* button_labelled(GtkWidget* root, const std::string& text) {
  return find_widget(root, [&](GtkWidget* w) {
    return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) && text == gtk_button_get_label(GTK_BUTTON(w));
  });
}

// Only mapped windows count, so a null result also tells the tests that a sheet has gone from the
// screen. The list is freed but its windows are not: GTK owns them.
GtkWidget* sheet_titled(const std::string& title) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w && !found; w = w->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
    if (t && title == t && gtk_widget_get_mapped(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
  }
  g_list_free(windows);
  return found;
}

// A private display with a window manager, so focus and stacking are a
// desktop's, whatever display the suite was started on.
class Display {
 public:
  // Built at the first call and kept until the process exits, so the tests share one server, one
  // window manager and one GTK initialisation. If the start fails, it is not tried again and later
  // tests are skipped with the same reason.
  static Display& get() {
    static Display display;
    return display;
  }
  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }

 private:
  // The order matters. The server must have given its number before DISPLAY can be set, the
  // children started later inherit that variable, and everything GTK reads from the environment
  // has to be in place before gtk_init_check. An early return leaves ready_ false and why_ filled.
  Display() {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/openbox")) {
      why_ = "needs Xvfb and openbox";
      return;
    }
    xvfb_ = std::make_unique<test::ChildServer>(std::vector<std::string>{
        "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    // With -displayfd 1 the server picks a free display and writes its number to standard output.
    // A line "7" with its line break becomes ":7" below; an empty one means no server came up.
    const auto number = xvfb_->first_line();
    if (number.empty()) {
      why_ = "Xvfb did not start";
      return;
    }
    setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
    wm_ = std::make_unique<test::ChildServer>(std::vector<std::string>{"/usr/bin/openbox"});
    // The window manager is up once it names its check window on the root.
    for (int i = 0; i < 200 && !ready_; ++i) {
      // Up to 200 tries with 50 ms between them, so about 10 seconds besides the time xprop itself
      // takes. Until GTK is initialised, ready_ stands for the window manager being up; after that
      // it holds GTK's own result.
      ready_ = test::run_bounded({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
               std::string::npos;
      if (!ready_) std::this_thread::sleep_for(50ms);
    }
    if (!ready_) {
      why_ = "openbox did not start";
      return;
    }
    // A session bus of the test's own, on which the accessibility bus is
    // started when GTK asks for it: the sheets are read through it too.
    session_ = std::make_unique<test::ChildServer>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const auto address = session_->first_line();
    // Without an address the display still becomes ready, and the test that needs the
    // accessibility bus finds out for itself. With one, the two inherited variables are dropped:
    // the first could lead GTK to a different accessibility bus, the second would turn its bridge
    // off.
    if (!address.empty()) {
      setenv("DBUS_SESSION_BUS_ADDRESS", address.substr(0, address.find('\n')).c_str(), 1);
      unsetenv("AT_SPI_BUS_ADDRESS");
      unsetenv("NO_AT_BRIDGE");
    }
    // This has to come before GTK is initialised, as it stops the initialisation from setting the
    // process's locale from the environment.
    gtk_disable_setlocale();
    ready_ = gtk_init_check(nullptr, nullptr);
    if (!ready_) why_ = "GTK could not open the display";
    // This thread runs the main loop: the sheets belong to it.
    if (ready_) g_main_context_acquire(nullptr);
  }

  // Members are destroyed in reverse order, so the session bus and the window manager go before
  // the server declared first. Keep the server at the top.
  std::unique_ptr<test::ChildServer> xvfb_;
  std::unique_ptr<test::ChildServer> wm_;
  std::unique_ptr<test::ChildServer> session_;
  bool ready_ = false;
  std::string why_;
};

class ReviewSheet : public ::testing::Test {
 protected:
  // A skip returns from here with main_ still null, which is how TearDown knows there is nothing
  // to take down. Otherwise the window must be mapped before a test asks for a sheet, because a
  // hidden parent is refused.
  void SetUp() override {
    if (!Display::get().ready()) GTEST_SKIP() << Display::get().why();
    main_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(main_), "Velmar");
    gtk_window_set_default_size(GTK_WINDOW(main_), 900, 800);
    gtk_widget_show_all(main_);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(main_); }));
    // Both callbacks reach the fixture through this, so the host must not call them after the
    // fixture has gone. The second one only counts, which lets a test check how often the host was
    // told of a change.
    host_ = make_gtk_sheet_host([this]() -> void* { return main_; }, [this] { ++events_; });
  }
  void TearDown() override {
    if (!main_) return;
    // Only one sheet can be open in the process, so one left behind would make the next test's
    // request fail. It gets 5 seconds to close, with the loop running, before its parent is
    // destroyed.
    pump_until([] { return !is_open(); }, 5s);
    EXPECT_FALSE(is_open());
    gtk_widget_destroy(main_);
  }

  // Starts a request and waits on another thread, as a ceremony does.
  std::future<NativeUiOutcome> ask(NativeDialogContent content) {
    // The prompt is started here, on the thread that owns the main loop, and only the waiting
    // moves elsewhere. Waiting here would stop the loop that has to draw the sheet and take its
    // input.
    auto prompt = NativePrompt::start(host_, std::move(content));
    EXPECT_TRUE(prompt.ok());
    // launch::async starts the thread at once. A deferred task would never report ready to the
    // zero-length waits in answer(). The prompt is moved into the lambda, which is mutable because
    // wait() uses the prompt up.
    return std::async(std::launch::async, [p = std::move(prompt).value()]() mutable { return std::move(p).wait(); });
  }
  // Being mapped is not enough: xdotool types into whichever window has the focus, so keys sent
  // before the sheet is active would go elsewhere. After a timeout the result may be null, which
  // is why callers assert on it.
  GtkWidget* wait_sheet(const std::string& title) {
    GtkWidget* sheet = nullptr;
    EXPECT_TRUE(pump_until([&] { return (sheet = sheet_titled(title)) && gtk_window_is_active(GTK_WINDOW(sheet)); }))
        << "the sheet \"" << title << "\" mapped and focused";
    return sheet;
  }
  // Types at the focused field and waits until the field shows it all.
  void type(GtkWidget* field, const std::string& text) {
    // The text already there is remembered, so calls add to each other: "ab" and then "cd" waits
    // for "abcd". The field must therefore have settled before the call, with the cursor at its
    // end. The "--" keeps a text that starts with a dash from being read as an option.
    const std::string before = gtk_entry_get_text(GTK_ENTRY(field));
    ASSERT_TRUE(xdotool({"type", "--delay", "5", "--", text}));
    ASSERT_TRUE(pump_until([&] { return gtk_entry_get_text(GTK_ENTRY(field)) == before + text; }))
        << "typed: " << gtk_entry_get_text(GTK_ENTRY(field));
  }
  // Finds the widget's centre within its window and adds the window's place on the screen: a
  // centre at 300, 400 in a window at 190, 112 is clicked at 490, 512. With --sync the pointer has
  // arrived before the button goes down.
  void click(GtkWidget* widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0, ox = 0, oy = 0;
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    ASSERT_TRUE(gtk_widget_translate_coordinates(widget, top, a.width / 2, a.height / 2, &x, &y));
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(ox + x), std::to_string(oy + y), "click", "1"}));
  }
  // Pumps until the waiting thread has its result, since a plain get() would block the loop the
  // sheet needs. If none comes, it returns a failed outcome, so the test reports a mismatch
  // instead of hanging. The future is used up by get(), so call this once for each request.
  NativeUiOutcome answer(std::future<NativeUiOutcome>& outcome) {
    EXPECT_TRUE(pump_until([&] { return outcome.wait_for(0s) == std::future_status::ready; }));
    return outcome.wait_for(0s) == std::future_status::ready ? outcome.get() : NativeUiOutcome::failed();
  }

  GtkWidget* main_ = nullptr;
  std::shared_ptr<SheetHost> host_;
  int events_ = 0;
};

TEST_F(ReviewSheet, TypingTheOtherDevicesCodeApproves) {
  const auto code = code_of(1);
  auto outcome = ask(NativeDialogContent::verification(kCeremony, code, "Ana · Laptop\nBo · Phone").value());
  GtkWidget* sheet = wait_sheet("Velmar — Verify chat devices");
  ASSERT_TRUE(sheet);
  // The sheet must be tied to the window the host named as its parent, which is what lets the
  // window manager keep it above that window.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(sheet)), GTK_WINDOW(main_));
  GtkWidget* shown = by_accessible_name(sheet, "This device's full verification code");
  ASSERT_TRUE(shown);
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(shown))), formatted_code(code_hex(code)));
  // A selectable label would let the code be copied from the screen, where the sheet is meant to
  // be compared and typed by hand.
  EXPECT_FALSE(gtk_label_get_selectable(GTK_LABEL(shown)));
  GtkWidget* field = by_accessible_name(sheet, "Code from the other device");
  GtkWidget* verify = button_labelled(sheet, "Verify devices");
  ASSERT_TRUE(field && verify);
  EXPECT_FALSE(gtk_widget_get_sensitive(verify));

  // Read off the other screen: lower case, in its groups, across two lines.
  const auto typed = lower(formatted_code(code_hex(code)));
  // The formatted code holds a line break, which a single-line field cannot be given as a key, so
  // a space takes its place. Since type() waits for the exact text, the field has to keep the
  // lower case and the spaces, and the comparison has to see past them.
  const auto cut = typed.find('\n');
  type(field, typed.substr(0, cut) + " ");
  EXPECT_FALSE(gtk_widget_get_sensitive(verify)) << "half a code";
  type(field, typed.substr(cut + 1));
  EXPECT_TRUE(gtk_widget_get_sensitive(verify));
  click(verify);
  const auto result = answer(outcome);
  ASSERT_EQ(result.kind, Kind::Approved);
  // The approval carries the code and the identifier the request was made with, not the text as it
  // was typed.
  EXPECT_EQ(result.approval->code, code);
  EXPECT_EQ(result.approval->id, kCeremony);
  EXPECT_EQ(events_, 2) << "registered and ended";
}

TEST_F(ReviewSheet, AWrongCodeKeepsApproveDisabledAndReturnDoesNothing) {
  const auto code = code_of(2);
  auto outcome = ask(NativeDialogContent::verification(kCeremony, code, "Ana · Laptop").value());
  GtkWidget* sheet = wait_sheet("Velmar — Verify chat devices");
  ASSERT_TRUE(sheet);
  GtkWidget* field = by_accessible_name(sheet, "Code from the other device");
  GtkWidget* verify = button_labelled(sheet, "Verify devices");
  ASSERT_TRUE(field && verify);
  std::string wrong = code_hex(code);
  // Changes one digit and makes sure it really differs. For seed 2, byte 20 is 62 + 140 = 202, or
  // CA in hex, so its first digit C becomes A while the length stays right.
  wrong[40] = wrong[40] == 'A' ? 'B' : 'A';
  type(field, wrong);
  EXPECT_FALSE(gtk_widget_get_sensitive(verify));
  // Return, then a marker key: once the marker shows, Return was handled.
  ASSERT_TRUE(xdotool({"key", "Return"}));
  type(field, "0");
  EXPECT_TRUE(is_open());
  // A zero-length wait reports timeout while the other thread still waits, so neither the wrong
  // code nor Return has produced an answer.
  EXPECT_EQ(outcome.wait_for(0s), std::future_status::timeout);
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_EQ(answer(outcome).kind, Kind::Cancelled);
}

TEST_F(ReviewSheet, APastedCodeIsRefused) {
  const auto code = code_of(3);
  auto outcome = ask(NativeDialogContent::verification(kCeremony, code, "Ana · Laptop").value());
  GtkWidget* sheet = wait_sheet("Velmar — Verify chat devices");
  ASSERT_TRUE(sheet);
  GtkWidget* field = by_accessible_name(sheet, "Code from the other device");
  ASSERT_TRUE(field);
  const auto hex = code_hex(code);
  // The right code goes on the clipboard, so a paste that got through would have been a match.
  // Both usual paste keys are tried.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), hex.c_str(), -1);
  ASSERT_TRUE(xdotool({"key", "ctrl+v", "shift+Insert"}));
  // The marker is typed after the paste keys and handled after them. Had either paste entered the
  // field, its text would not be a lone "0" and the wait inside type() would run out.
  type(field, "0");
  EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(field))), "0");
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_EQ(answer(outcome).kind, Kind::Cancelled);
}

TEST_F(ReviewSheet, ReplacingADeviceTakesTheNewDevicesCodeAndHandsBackTheExpectedOne) {
  const auto expected = code_of(4);
  const auto other = code_of(5);
  // Kind 9 carries two codes: the first is the one the approval hands back, the last the one the
  // person has to type.
  auto content = NativeDialogContent::document_inner(kCeremony, expected, "Company Acme\nDevice Bo · Phone",
                                                     std::nullopt, 9, other);
  auto outcome = ask(std::move(content).value());
  GtkWidget* sheet = wait_sheet("Velmar — Replace document device");
  ASSERT_TRUE(sheet);
  GtkWidget* field = find_widget(sheet, [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
  GtkWidget* confirm = button_labelled(sheet, "Replace device after comparison");
  ASSERT_TRUE(field && confirm);
  type(field, code_hex(expected));
  EXPECT_FALSE(gtk_widget_get_sensitive(confirm)) << "the old code is not the new device's";
  ASSERT_TRUE(xdotool({"key", "ctrl+a", "BackSpace"}));
  // The field must be seen empty before the next call, because type() takes what is there as the
  // start of the text it waits for.
  ASSERT_TRUE(pump_until([&] { return *gtk_entry_get_text(GTK_ENTRY(field)) == '\0'; }));
  type(field, code_hex(other));
  EXPECT_TRUE(gtk_widget_get_sensitive(confirm));
  // With the right code in place Return confirms, whereas in the wrong-code test the same key
  // leaves the sheet open.
  ASSERT_TRUE(xdotool({"key", "Return"}));
  const auto result = answer(outcome);
  ASSERT_EQ(result.kind, Kind::Approved);
  EXPECT_EQ(result.approval->code, expected);
  EXPECT_EQ(result.approval->kind, 9);
}

TEST_F(ReviewSheet, KindsWithoutACodeConfirmAtOnce) {
  // Kind 3 shows a document and asks for no code, so there is no entry to fill and the confirm
  // button can be clicked straight away.
  auto content = NativeDialogContent::document_inner(kCeremony, code_of(6), "Company Acme", "# Received\n", 3,
                                                     std::nullopt);
  auto outcome = ask(std::move(content).value());
  GtkWidget* sheet = wait_sheet("Velmar — Authenticated document preview");
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(find_widget(sheet, [](GtkWidget* w) { return GTK_IS_ENTRY(w); })) << "no code field";
  ASSERT_TRUE(by_accessible_name(sheet, "Read-only document content"));
  GtkWidget* confirm = button_labelled(sheet, "Close preview");
  ASSERT_TRUE(confirm);
  click(confirm);
  EXPECT_EQ(answer(outcome).kind, Kind::Approved);
}

TEST_F(ReviewSheet, TheParentHidingEndsTheSheet) {
  auto outcome = ask(NativeDialogContent::verification(kCeremony, code_of(7), "Ana · Laptop").value());
  ASSERT_TRUE(wait_sheet("Velmar — Verify chat devices"));
  // The sheet stays a child of this window, so hiding the parent counts as a cancel: the waiting
  // thread gets one answer and the sheet is unmapped.
  gtk_widget_hide(main_);
  EXPECT_EQ(answer(outcome).kind, Kind::Cancelled);
  EXPECT_FALSE(sheet_titled("Velmar — Verify chat devices"));
}

// The calls the sheet refuses show nothing and never call back.
int callbacks = 0;
// The sheets take a plain function pointer, which cannot capture anything, so the count lives in a
// variable outside the test and has to be reset by the test that reads it.
void count_callback(std::uint64_t, std::int32_t, const char*, std::int64_t) { ++callbacks; }

TEST_F(ReviewSheet, RefusedCallsShowNothing) {
  callbacks = 0;
  const std::string code = code_hex(code_of(8));
  const std::string other = code_hex(code_of(9));
  std::string long_text;
  for (int i = 0; i < 2049; ++i) long_text += "\xC3\xA9";  // 2,049 UTF-16 units in 4,098 bytes
  // Created but not shown, to stand as a parent that is not visible.
  GtkWidget* hidden = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // One byte more than 4 MiB, which is 4 × 1,024 × 1,024 = 4,194,304.
  const std::string doc(4194305, 'a');
  struct Case {
    const char* name;
    std::function<bool()> show;
  };
  // Every case spoils one thing in a call that is otherwise in order, so a refusal can be put down
  // to that one thing. Keep it so when adding cases: two faults in one call would hide which of
  // them was noticed.
  const Case cases[] = {
      {"request 0", [&] { return velmar_chat_verification_show(0, main_, "x", code.c_str(), false, count_callback); }},
      {"no callback", [&] { return velmar_chat_verification_show(1, main_, "x", code.c_str(), false, nullptr); }},
      {"hidden parent",
       [&] { return velmar_chat_verification_show(1, hidden, "x", code.c_str(), false, count_callback); }},
      {"63 digits",
       [&] { return velmar_chat_verification_show(1, main_, "x", code.substr(1).c_str(), false, count_callback); }},
      {"a g in the code",
       [&] {
         // Dropping a digit and adding the g keeps the length at 64, so the length check of the
         // case before cannot be what refuses it.
         return velmar_chat_verification_show(1, main_, "x", (code.substr(1) + "g").c_str(), false, count_callback);
       }},
      {"2,049 UTF-16 units",
       [&] { return velmar_chat_verification_show(1, main_, long_text.c_str(), code.c_str(), false, count_callback); }},
      {"kind 0",
       [&] {
         return velmar_document_review_show(1, main_, "x", 1, nullptr, 0, code.c_str(), code.c_str(), 0,
                                            count_callback);
       }},
      {"kind 10",
       [&] {
         return velmar_document_review_show(1, main_, "x", 1, nullptr, 0, code.c_str(), code.c_str(), 10,
                                            count_callback);
       }},
      {"empty summary",
       [&] {
         return velmar_document_review_show(1, main_, "x", 0, nullptr, 0, code.c_str(), code.c_str(), 4,
                                            count_callback);
       }},
      {"kind 4 with content",
       [&] {
         return velmar_document_review_show(1, main_, "x", 1, "y", 1, code.c_str(), code.c_str(), 4, count_callback);
       }},
      {"kind 8 with 4 MiB + 1",
       [&] {
         return velmar_document_review_show(1, main_, "x", 1, doc.data(), doc.size(), code.c_str(), code.c_str(), 8,
                                            count_callback);
       }},
      {"kind 5 with two codes",
       [&] {
         // Kind 5 is given two different codes here, which kind 9 accepts; the other kinds are
         // shown with the same code twice.
         return velmar_document_review_show(1, main_, "x", 1, nullptr, 0, code.c_str(), other.c_str(), 5,
                                            count_callback);
       }},
      {"summary not UTF-8",
       [&] {
         // The byte C3 opens a two-byte sequence, and the bracket after it is not a byte that can
         // continue one.
         return velmar_document_review_show(1, main_, "\xC3(", 2, nullptr, 0, code.c_str(), code.c_str(), 4,
                                            count_callback);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.show());
  }
  // One sheet at a time, a review against a verification too.
  ASSERT_TRUE(velmar_chat_verification_show(41, main_, "x", code.c_str(), false, count_callback));
  EXPECT_FALSE(velmar_chat_verification_show(42, main_, "x", code.c_str(), false, count_callback));
  EXPECT_FALSE(
      velmar_document_review_show(42, main_, "x", 1, nullptr, 0, code.c_str(), code.c_str(), 4, count_callback));
  // Cancel off the main thread or for another id leaves it open; its own id ends it once.
  std::thread([] { velmar_chat_verification_cancel(41); }).join();
  velmar_chat_verification_cancel(40);
  // Covers the refused calls above as well as the two cancels that must not take effect.
  EXPECT_EQ(callbacks, 0);
  velmar_chat_verification_cancel(41);
  // The second cancel finds the request already ended, so the count stays at 1. Nothing is pumped
  // in between: the callback has run by the time the first cancel returns.
  velmar_chat_verification_cancel(41);
  EXPECT_EQ(callbacks, 1);
  // Off the main thread, show refuses.
  bool shown_elsewhere = true;
  // Request 41 has ended, so an open sheet cannot be the reason for this refusal; only the thread
  // is. The flag starts true so that it has to be changed by the call, and join() makes the change
  // visible here.
  std::thread([&] {
    shown_elsewhere = velmar_chat_verification_show(43, main_, "x", code.c_str(), false, count_callback);
  }).join();
  EXPECT_FALSE(shown_elsewhere);
  gtk_widget_destroy(hidden);
}

TEST_F(ReviewSheet, PreviewWordingAndAnExpectedCodeAsAPersonWritesIt) {
  // The expected code is handed over in lower case and in groups, and the label below must still
  // show it in the standard form.
  const std::string written = lower(formatted_code(code_hex(code_of(10))));
  ASSERT_TRUE(velmar_chat_verification_show(51, main_, "x", written.c_str(), true, count_callback));
  GtkWidget* sheet = wait_sheet("Velmar — Local verification preview");
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(button_labelled(sheet, "Test verification"));
  EXPECT_TRUE(find_widget(sheet, [](GtkWidget* w) {
    return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) ==
                                  "Local preview · no account or device will be verified";
  }));
  GtkWidget* shown = by_accessible_name(sheet, "This device's full verification code");
  ASSERT_TRUE(shown);
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(shown))), formatted_code(code_hex(code_of(10))));
  // The sheet is ended here because TearDown waits for an open one and fails if it stays.
  velmar_chat_verification_cancel(51);
}

TEST_F(ReviewSheet, EachReviewKindHasItsTitleButtonAndRows) {
  struct Case {
    std::uint8_t kind;
    const char* title;
    const char* confirm;
    // Two separate traits: content says the kind is passed a document and shows it in a box, code
    // that it has a field to fill and so starts with its confirm button disabled. No kind in the
    // table has both.
    bool content;
    bool code;
  };
  const Case cases[] = {
      {1, "Review document sharing", "Continue to sharing approval", true, false},
      {2, "Share encrypted document", "Share encrypted document", true, false},
      {3, "Authenticated document preview", "Close preview", true, false},
      {4, "Prepare document keys", "Prepare document keys", false, false},
      {5, "Verify document device", "Verify document device", false, true},
      {6, "Approve company recovery", "Approve recovery recipient", false, false},
      {7, "Revoke document device", "Revoke document device", false, false},
      {8, "Save received local copy", "Save new local copy", true, false},
      {9, "Replace document device", "Replace device after comparison", false, true},
  };
  const std::string code = code_hex(code_of(11));
  const std::string other = code_hex(code_of(12));
  std::uint64_t request = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const char* content = c.content ? "# Plan\n" : nullptr;
    // The lengths are bytes without a terminator: 12 for "Company Acme" and 7 for the content, its
    // line break included. The number goes up before use, so the nine kinds run as requests 61 to
    // 69.
    ASSERT_TRUE(velmar_document_review_show(++request, main_, "Company Acme", 12, content, content ? 7 : 0,
                                            code.c_str(), c.kind == 9 ? other.c_str() : code.c_str(), c.kind,
                                            count_callback));
    GtkWidget* sheet = wait_sheet(std::string("Velmar — ") + c.title);
    ASSERT_TRUE(sheet);
    GtkWidget* confirm = button_labelled(sheet, c.confirm);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(gtk_widget_get_sensitive(confirm), !c.code);
    EXPECT_EQ(find_widget(sheet, [](GtkWidget* w) { return GTK_IS_ENTRY(w); }) != nullptr, c.code);
    EXPECT_EQ(by_accessible_name(sheet, "Read-only document content") != nullptr, c.content);
    EXPECT_TRUE(by_accessible_name(sheet, "Exact company, recipients and approved keys"));
    // The cancel call ends a review too, in spite of its name. It has to come before the next
    // turn, as a second sheet would be refused, and the sheet is expected to be unmapped without
    // any pumping.
    velmar_chat_verification_cancel(request);
    EXPECT_FALSE(sheet_titled(std::string("Velmar — ") + c.title));
  }
}

// What the sheets hand back, call by call.
struct Answer {
  std::uint64_t request;
  std::int32_t outcome;
  // Empty where the callback was given null, which keeps "no code" apart from an empty one. The
  // text is copied, so it does not depend on the caller's pointer after the callback returns.
  std::optional<std::string> code;
  std::int64_t length;
};
std::vector<Answer> answers;
void record_answer(std::uint64_t request, std::int32_t outcome, const char* code, std::int64_t length) {
  answers.push_back({request, outcome, code ? std::optional<std::string>(code) : std::nullopt, length});
}

// Runs `work` against the accessibility bus on another thread while this
// one keeps the main loop, which answers for the sheets, running.
template <class Work>
auto over_bus(Work work) {
  // A static in a template exists once for each instantiation, so each lambda passed in has a
  // connection of its own, opened the first time that place is reached. Later calls use it from
  // another thread, but not two at once, as the job is finished before this returns.
  static test::AtSpi bus;
  auto job = std::async(std::launch::async, [&] { return work(bus); });
  // A timeout is reported but does not end the wait. The loop after it keeps answering the bus,
  // because the job may need exactly that to finish, and it refers to locals of this function that
  // must outlive it.
  EXPECT_TRUE(pump_until([&] { return job.wait_for(0s) == std::future_status::ready; }, 60s))
      << "the accessibility bus answered";
  while (job.wait_for(0s) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  return job.get();
}

// The ways a sheet ends: the person confirming, pressing Cancel, pressing
// Escape or closing the window through the window manager; the core closing
// it by its request; the application quitting.
enum class Ending { Confirm, CancelButton, Escape, WindowClose, CoreCloses, AppQuits };

struct SheetCase {
  const char* name;
  std::uint8_t kind;  // 0: the device verification sheet
  const char* title;
  const char* field;  // the code field's accessible name, or null
  const char* confirm;
  bool content;
};

// Each sheet, found and worked through the accessibility bus by the names a
// screen reader hears, ended every way, hands back exactly one answer: the
// expected code only when confirmed, and nothing more afterwards.
TEST_F(ReviewSheet, EachSheetEndsEveryWayWithOneAnswerThroughTheAccessibilityBus) {
  // Setting up the display goes on without a bus, so its absence shows here, before any sheet is
  // opened.
  ASSERT_TRUE(over_bus([](test::AtSpi& bus) { return bus.connected(); })) << "an accessibility bus";
  // Four sheets and six endings make 24 runs, numbered 101 to 124. The names have to match the
  // sheets' wording exactly, since window, field and button are all looked up by them.
  const SheetCase sheets[] = {
      {"verification", 0, "Velmar — Verify chat devices", "Code from the other device", "Verify devices", false},
      {"document device", 5, "Velmar — Verify document device", "Full document code from the other device",
       "Verify document device", false},
      {"replaced device", 9, "Velmar — Replace document device", "New device's full document code",
       "Replace device after comparison", false},
      {"sharing", 2, "Velmar — Share encrypted document", nullptr, "Share encrypted document", true},
  };
  const std::pair<Ending, const char*> endings[] = {
      {Ending::Confirm, "confirm"},         {Ending::CancelButton, "Cancel"},  {Ending::Escape, "Escape"},
      {Ending::WindowClose, "window close"}, {Ending::CoreCloses, "the core"}, {Ending::AppQuits, "quitting"},
  };
  const std::string expected = code_hex(code_of(13));
  const std::string other = code_hex(code_of(14));
  // Distinct texts, so each is checked to be in its own box.
  const std::string summary = "Company Acme\nRecipient Bo · Phone";
  const std::string content = "# Plan\nship it\n";
  std::uint64_t request = 100;
  for (const auto& sheet : sheets) {
    for (const auto& [ending, how] : endings) {
      SCOPED_TRACE(std::string(sheet.name) + ", ended by " + how);
      answers.clear();
      ++request;
      // The replaced device is the one sheet where the code to type is not the code that comes
      // back.
      const std::string& to_type = sheet.kind == 9 ? other : expected;
      const bool shown =
          sheet.kind == 0
              ? velmar_chat_verification_show(request, main_, "Ana · Laptop", expected.c_str(), false, record_answer)
              : velmar_document_review_show(request, main_, summary.data(), summary.size(),
                                            sheet.content ? content.data() : nullptr,
                                            sheet.content ? content.size() : 0, expected.c_str(),
                                            sheet.kind == 9 ? other.c_str() : expected.c_str(), sheet.kind,
                                            record_answer);
      ASSERT_TRUE(shown);
      // Besides being on the screen, the sheet needs the focus, or Escape and alt+F4 further down
      // would go to another window.
      ASSERT_TRUE(wait_sheet(sheet.title));

      // Read and typed the way an assistive tool does.
      struct Seen {
        // Findings are gathered on the worker thread and judged on the main one. Everything starts
        // false or empty, so an early return from the lambda leaves the steps not reached marked
        // as failed.
        bool window = false, confirm = false, cancel = false, typed = false;
        bool disabled_at_first = false, enabled = false;
        std::string code, summary, content;
      };
      const Seen seen = over_bus([&](test::AtSpi& bus) {
        Seen s;
        std::optional<test::AccessibleNode> window;
        // The window may reach the bus later than the screen, so it is looked for up to 200 times,
        // 25 ms apart, or about 5 seconds.
        for (int i = 0; i < 200 && !(window = bus.window_named(sheet.title)); ++i) std::this_thread::sleep_for(25ms);
        if (!(s.window = window.has_value())) return s;
        const auto confirm = bus.find(*window, sheet.confirm, "push button");
        s.confirm = confirm.has_value();
        s.cancel = bus.find(*window, "Cancel", "push button").has_value();
        if (sheet.kind == 0) {
          if (auto shown_code = bus.find(*window, "This device's full verification code")) s.code = bus.text(*shown_code);
        } else {
          if (auto box = bus.find(*window, "Exact company, recipients and approved keys")) s.summary = bus.text(*box);
          if (auto box = bus.find(*window, "Read-only document content")) s.content = bus.text(*box);
        }
        if (!confirm) return s;
        if (sheet.field) {
          // Must be read before the text is set, as the right code enables the button.
          s.disabled_at_first = !bus.enabled(*confirm);
          if (auto field = bus.find(*window, sheet.field, "text")) {
            // As read off the other screen: lower case, in its groups.
            s.typed = bus.set_text(*field, lower(formatted_code(to_type)));
          }
        }
        // The button changes only once the main loop has handled the new text, so its state is
        // polled too. A sheet without a code field passes at the first look.
        for (int i = 0; i < 200 && !(s.enabled = bus.enabled(*confirm)); ++i) std::this_thread::sleep_for(25ms);
        return s;
      });
      ASSERT_TRUE(seen.window) << "the sheet on the accessibility bus";
      ASSERT_TRUE(seen.confirm && seen.cancel) << "its buttons by name";
      if (sheet.kind == 0) {
        EXPECT_EQ(seen.code, formatted_code(expected));
      }
      if (sheet.kind != 0) {
        EXPECT_EQ(seen.summary, summary) << "the summary in its own box";
      }
      if (sheet.content) {
        EXPECT_EQ(seen.content, content) << "the document in its own box";
      }
      if (sheet.field) {
        EXPECT_TRUE(seen.disabled_at_first);
        EXPECT_TRUE(seen.typed) << "the code field by name";
      }
      ASSERT_TRUE(seen.enabled) << "the code read off the other screen enables the confirm button";

      switch (ending) {
        case Ending::Confirm:
        case Ending::CancelButton: {
          const char* button = ending == Ending::Confirm ? sheet.confirm : "Cancel";
          EXPECT_TRUE(over_bus([&](test::AtSpi& bus) {
            // The window and the button are looked up again, and a missing one gives a false
            // result that the expectation reports.
            auto window = bus.window_named(sheet.title);
            auto node = window ? bus.find(*window, button, "push button") : std::nullopt;
            return node && bus.press(*node);
          }));
          break;
        }
        case Ending::Escape:
          ASSERT_TRUE(xdotool({"key", "Escape"}));
          break;
        case Ending::WindowClose:
          // The window manager's close, as its title bar button does.
          ASSERT_TRUE(xdotool({"key", "alt+F4"}));
          break;
        case Ending::CoreCloses:
          velmar_chat_verification_cancel(request);
          break;
        case Ending::AppQuits:
          end_open_sheet();
          break;
      }
      ASSERT_TRUE(pump_until([] { return !answers.empty(); })) << "an answer";
      // Nothing ends it twice: not its own request again, nor a second quit.
      velmar_chat_verification_cancel(request);
      end_open_sheet();
      // Lets anything still queued run, so that a late second answer would be counted below. The
      // limit of 50 turns ends the loop even if some source is always ready.
      for (int i = 0; i < 50 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
      ASSERT_EQ(answers.size(), 1u);
      const auto& a = answers.front();
      EXPECT_EQ(a.request, request);
      if (ending == Ending::Confirm) {
        EXPECT_EQ(a.outcome, 1);
        // For the replaced device the other code was typed, and the expected one must come back
        // all the same.
        EXPECT_EQ(a.code, expected) << "the expected code, also where another was typed";
        EXPECT_EQ(a.length, 64);
      } else {
        // The other five endings look alike to the caller: outcome 0, a null code and length 0.
        EXPECT_EQ(a.outcome, 0);
        EXPECT_EQ(a.code, std::nullopt);
        EXPECT_EQ(a.length, 0);
      }
      EXPECT_FALSE(sheet_titled(sheet.title));
      EXPECT_TRUE(over_bus([&](test::AtSpi& bus) {
        // GTK has unmapped the sheet by now, but the bus may hear of it later, so it gets about 5
        // seconds. Waiting also keeps the next turn, which may use the same title, from finding
        // the old window.
        for (int i = 0; i < 200; ++i) {
          if (!bus.window_named(sheet.title)) return true;
          std::this_thread::sleep_for(25ms);
        }
        return false;
      })) << "the sheet gone from the accessibility bus";
    }
  }
}

}  // namespace
}  // namespace velmar
