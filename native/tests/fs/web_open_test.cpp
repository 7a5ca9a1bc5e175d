/*
 * Checks which addresses may leave the app and what the desktop is then handed. One table calls
 * approved_web_address directly. The fixture's tests run open_url with a recorder registered as
 * the Launcher, so no real browser starts and the recorder's text shows what got through. A
 * refused address must leave that text empty, and a launcher error must come back as the command's
 * own error.
 */
#include "fs/web_open.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "fs/file_shell_fixture.hpp"
#include "fs/launcher.hpp"

namespace velmar {
namespace {

constexpr const char* kNotWeb = "Unsupported web URL";

// Stands in for the desktop: records every address handed to it, and fails
// for a host named "broken.test" as a desktop with no browser would.
class AddressRecorder final : public Launcher {
 public:
  bool runs_as_program(const std::filesystem::path&, std::string_view) const override { return false; }
  Result<Ok, std::string> open(const std::string& target, bool background, const std::optional<std::string>& app_id) override {
    // Fails before anything is recorded, so opened() lists successful opens only.
    if (target.find("broken.test") != std::string::npos) return fail(std::string("Failed to open target: no browser"));
    std::lock_guard lock(mutex_);
    opened_ += target + (background ? " background" : "") + (app_id ? " app" : "") + "\n";
    return Ok{};
  }
  std::string opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::string opened_;
};

struct AddressCase {
  const char* given;
  const char* handed_on;  // nullptr: refused
};

TEST(WebAddress, OnlyHttpAndHttpsWithAHostLeaveTheApp) {
  const AddressCase cases[] = {
      {"https://example.com/page?q=1#top", "https://example.com/page?q=1#top"},
      {"  HTTP://Example.COM  ", "http://example.com/"},
      {"https://example.com:8443?x", "https://example.com:8443/?x"},
      {"https://[::1]:8080/a", "https://[::1]:8080/a"},
      {"https://me@example.com/", "https://me@example.com/"},
      {"mailto:someone@example.com", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"ftp://example.com/", nullptr},
      {"https:///path-only", nullptr},
      {"https://", nullptr},
      {"https://exa mple.com/", nullptr},
      {"https://example.com/a b", nullptr},
      {"https://example.com/\n--new-window", nullptr},
      {"https://exa\"mple.com/", nullptr},
      {"https://example.com:http/", nullptr},
      {"https://[zz]/", nullptr},
      {"example.com", nullptr},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const auto& [given, handed_on] : cases) {
    auto approved = approved_web_address(given);
    if (handed_on) {
      ASSERT_TRUE(approved) << given;
      EXPECT_EQ(*approved, handed_on) << given;
    } else {
      // The message is built only when the assertion fails, which is when approved holds a value,
      // so reading *approved here is valid.
      ASSERT_FALSE(approved) << given << " -> " << *approved;
      EXPECT_EQ(approved.error(), kNotWeb);
    }
  }
  EXPECT_FALSE(approved_web_address("https://example.com/" + std::string(16400, 'a')));
  EXPECT_FALSE(approved_web_address(std::string("https://example.com/\0x", 22)));
}

class OpenUrlTest : public test::FileShellTest {
 protected:
  void SetUp() override {
    FileShellTest::SetUp();
    // Registered under the interface type, while the fixture keeps its own pointer to read the
    // record afterwards.
    ctx.states().manage<Launcher>(launcher);
  }
  std::shared_ptr<AddressRecorder> launcher = std::make_shared<AddressRecorder>();
};

TEST_F(OpenUrlTest, HandsTheApprovedAddressToTheDefaultBrowser) {
  for (auto [url, background] : {std::pair{" https://Example.com ", false}, std::pair{"http://example.org/x", true}}) {
    catalogue::Answer answer = run(open_url, {{"url", url}, {"background", background}});
    ASSERT_TRUE(answer) << answer.error().dump();
    EXPECT_TRUE(answer->is_null());
  }
  // One line per open, in call order; only the second was asked for in the background.
  EXPECT_EQ(launcher->opened(), "https://example.com/\nhttp://example.org/x background\n");
}

TEST_F(OpenUrlTest, RefusesOtherAddressesBeforeAnythingStarts) {
  for (const char* url : {"file:///home", "mailto:a@b.c", "x-scheme-handler://app", "/usr/bin/xterm"}) {
    catalogue::Answer answer = run(open_url, {{"url", url}, {"background", false}});
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error(), kNotWeb) << url;
  }
  EXPECT_EQ(launcher->opened(), "");
}

TEST_F(OpenUrlTest, ReportsTheDesktopsFailure) {
  catalogue::Answer answer = run(open_url, {{"url", "https://broken.test/"}, {"background", false}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Failed to open target: no browser");
}

}  // namespace
}  // namespace velmar
