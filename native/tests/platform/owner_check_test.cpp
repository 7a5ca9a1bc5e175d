// The owner check asks polkit (here an authority of the test's own on a
// private bus) about this very process, and only a plain yes approves; a
// prompt nobody answers costs the time limit or ends at the quit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>

#include "platform/fake_bus_service.hpp"
#include "platform/polkit_owner_check.hpp"

namespace velmar {
namespace {

using locked::OwnerVerdict;
using test::FakeBusService;

// The subject comes as a kind with a dictionary of fields, followed by action, details, flags and
// a cancellation id; the reply's two booleans are authorized and challenge.
constexpr const char* kAuthorityXml = R"xml(<node><interface name="org.freedesktop.PolicyKit1.Authority">
  <method name="CheckAuthorization">
    <arg type="(sa{sv})" direction="in"/><arg type="s" direction="in"/><arg type="a{ss}" direction="in"/>
    <arg type="u" direction="in"/><arg type="s" direction="in"/><arg type="(bba{ss})" direction="out"/>
  </method></interface></node>)xml";

// g_variant_lookup leaves its target alone when a key is missing or has another type, so these
// defaults then survive and fail the comparisons: pid 0 and uid -1 are not what getpid() and
// getuid() give.
struct Asked {
  std::string kind, action, reason;
  guint32 pid = 0, flags = 0;
  gint32 uid = -1;
  bool has_start_time = false;
};

// An authority whose answer is scripted: a verdict (with polkit's "a
// challenge is needed" flag), or an error name.
struct Authority {
  explicit Authority(std::optional<bool> verdict, std::string error_name = "", std::string error_text = "",
                     bool challenge = false)
      : service("org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority", kAuthorityXml,
                [this, verdict, error_name, error_text, challenge](const std::string&, GVariant* params, GError** error) {
                  record(params);
                  if (!verdict) {
                    g_dbus_error_set_dbus_error(error, error_name.c_str(), error_text.c_str(), nullptr);
                    // The cast gives both returns the type GVariant*, which the lambda's deduced
                    // return type needs.
                    return static_cast<GVariant*>(nullptr);
                  }
                  // The outer parentheses are the reply's argument list, the inner ones its single
                  // struct argument.
                  return g_variant_new("((bb@a{ss}))", *verdict, challenge,
                                       g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0));
                }) {}

  void record(GVariant* params) {
    GVariant* subject = nullptr;
    GVariant* details = nullptr;
    const gchar* action = nullptr;
    const gchar* cancel = nullptr;
    // The @ formats hand out references that are released at the end, while &s borrows from
    // params, so the strings are copied into asked.
    g_variant_get(params, "(@(sa{sv})&s@a{ss}u&s)", &subject, &action, &details, &asked.flags, &cancel);
    const gchar* kind = nullptr;
    GVariant* fields = nullptr;
    g_variant_get(subject, "(&s@a{sv})", &kind, &fields);
    asked.kind = kind;
    asked.action = action;
    g_variant_lookup(fields, "pid", "u", &asked.pid);
    g_variant_lookup(fields, "uid", "i", &asked.uid);
    guint64 start = 0;
    asked.has_start_time = g_variant_lookup(fields, "start-time", "t", &start) && start > 0;
    const gchar* reason = nullptr;
    if (g_variant_lookup(details, "reason", "&s", &reason)) asked.reason = reason;
    g_variant_unref(fields);
    g_variant_unref(subject);
    g_variant_unref(details);
  }

  // Declared before service so that it exists before the handler can write to it and outlives the
  // service.
  Asked asked;
  FakeBusService service;
};

OwnerVerdict ask(std::string_view reason = "open the plan") {
  return PolkitOwnerCheck(test::session_bus_address()).evaluate(reason);
}

TEST(PolkitOwnerCheck, AsksAboutThisProcessWithUserInteraction) {
  test::PrivateBus bus;
  Authority authority(true);
  ASSERT_TRUE(authority.service.running());
  EXPECT_EQ(ask(), OwnerVerdict::Approved);
  EXPECT_EQ(authority.asked.kind, "unix-process");
  EXPECT_EQ(authority.asked.pid, static_cast<guint32>(::getpid()));
  EXPECT_EQ(authority.asked.uid, static_cast<gint32>(::getuid()));
  EXPECT_TRUE(authority.asked.has_start_time);
  EXPECT_EQ(authority.asked.action, kUnlockLockedFilesAction);
  EXPECT_EQ(authority.asked.flags, 1u);
  EXPECT_EQ(authority.asked.reason, "open the plan");
  // An empty reason is replaced by a general one. Had it been left out of the details, record()
  // would have kept the first call's text and the next line would fail.
  EXPECT_EQ(ask(""), OwnerVerdict::Approved);
  EXPECT_EQ(authority.asked.reason, "unlock your locked files");
}

TEST(PolkitOwnerCheck, AnythingButAYesIsNotAnApproval) {
  test::PrivateBus bus;
  struct Case {
    std::optional<bool> verdict;
    std::string error_name, error_text;
    OwnerVerdict expected;
    bool challenge = false;
  };
  // A dismissed dialog is a person's no and counts as Refused; an error in the check itself is
  // Unavailable.
  const Case cases[] = {
      {false, "", "", OwnerVerdict::Refused},
      // What polkit answers when no authentication agent runs to ask: nobody
      // refused, the check just cannot be made.
      {false, "", "", OwnerVerdict::Unavailable, true},
      // A challenge never turns a no into a yes, nor a yes into anything else.
      {true, "", "", OwnerVerdict::Approved, true},
      {std::nullopt, "org.freedesktop.PolicyKit1.Error.Cancelled", "Authentication dialog was dismissed",
       OwnerVerdict::Refused},
      {std::nullopt, "org.freedesktop.PolicyKit1.Error.Failed", "Action com.velmar.app.unlock-locked-files is not registered",
       OwnerVerdict::Unavailable},
  };
  // Each row's authority is destroyed before the next one claims the same name on the shared bus.
  for (const Case& c : cases) {
    Authority authority(c.verdict, c.error_name, c.error_text, c.challenge);
    ASSERT_TRUE(authority.service.running());
    EXPECT_EQ(ask(), c.expected) << c.error_name << (c.challenge ? " with a challenge" : "");
  }
}

TEST(PolkitOwnerCheck, NoAuthorityOrTheWindowThreadMeansUnavailable) {
  test::PrivateBus bus;
  EXPECT_EQ(ask(), OwnerVerdict::Unavailable);
  EXPECT_EQ(PolkitOwnerCheck("unix:path=/nonexistent/bus").evaluate("x"), OwnerVerdict::Unavailable);
  // This authority would say yes, so the Unavailable below comes from the held main context and
  // not from a missing service.
  Authority authority(true);
  ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
  EXPECT_EQ(ask(), OwnerVerdict::Unavailable);
  // Ownership lasts until it is released and would carry over into tests that run later on this
  // thread.
  g_main_context_release(g_main_context_default());
}

TEST(PolkitOwnerCheck, APromptNobodyAnswersIsARefusalAtTheLimitOrTheQuit) {
  test::PrivateBus bus;
  struct Case {
    const char* name;
    std::chrono::milliseconds limit;
    bool quit;
  };
  // The first case ends by its own 300 ms limit, well inside the 10 s wait; the second uses
  // kAnswerLimit and is ended by cancel_all() instead.
  const Case cases[] = {{"past its limit", std::chrono::milliseconds(300), false},
                        {"at the quit", PolkitOwnerCheck::kAnswerLimit, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::SilentBusService authority("org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                                     kAuthorityXml);
    ASSERT_TRUE(authority.running());
    DesktopCalls calls;
    PolkitOwnerCheck check(test::session_bus_address(), c.limit, calls);
    // evaluate() blocks until it has a verdict, so it runs on another thread while this one
    // cancels and times it. The future is declared last because its destructor waits for the call,
    // which still uses check and calls.
    auto verdict = std::async(std::launch::async, [&] { return check.evaluate("open the plan"); });
    if (c.quit) {
      // Cancelling before the request is out would not test a pending prompt, so the authority
      // must have been asked first.
      ASSERT_TRUE(authority.wait_asked(std::chrono::seconds(10))) << "the check never reached the authority";
      calls.cancel_all();
    }
    if (verdict.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      authority.release();  // lets the check end, so that the case can
      FAIL() << "the owner check was still waiting for the prompt after 10 s";
    }
    EXPECT_EQ(verdict.get(), OwnerVerdict::Refused);
  }
}

}  // namespace
}  // namespace velmar
