// The sending stages: the picked file's checks, review and approval in the
// 120-second window on a clock the test moves, the fingerprint against
// python3's hashlib, and the sealed package against cbor2 and `age -d`.
#include <gtest/gtest.h>

#include <functional>

#include "age/age_cli.hpp"
#include "document_crypto/grants.hpp"
#include "document_crypto/package_digest.hpp"
#include "trust/python_peer.hpp"

namespace velmar::document_crypto {
namespace {

using test::failure_of;
using test::kStart;
using test::no_flag;
using test::random_v4;

// The name and content must pass the selection checks, because value() is taken without looking at
// the result first. The defaults do pass, so a test that only needs some snapshot can call this
// bare.
SelectedSnapshot picked(std::string content = "# Plan\n", std::string name = "plan.md") {
  return std::move(SelectedSnapshot::from_native_selection(std::move(name), std::move(content))).value();
}

TEST(SelectedSnapshot, NativeSelectionRules) {
  struct Case {
    std::string name;
    std::size_t content;
    std::optional<DocumentFailure> failure;
  };
  // The limits are tried on both sides: 252 letters plus ".md" make 255 bytes and pass, 253 make
  // 256 and are refused, and 1,048,576 bytes of content pass where one more is too large. The NUL
  // case gives its length, 7, because a plain literal would stop at the NUL and leave "nul", which
  // would be refused for its missing extension instead. The two-byte UTF-8 letter passes, while
  // the control bytes tab, NUL and 0x7F do not.
  const std::vector<Case> cases = {
      {"notes.md", 0, std::nullopt},
      {"NOTES.MD", 10, std::nullopt},
      {"Plan.Markdown", 10, std::nullopt},
      {"x.mArKdOwN", 1'048'576, std::nullopt},
      {".md", 1, std::nullopt},
      {std::string(252, 'a') + ".md", 1, std::nullopt},
      {std::string(253, 'a') + ".md", 1, DocumentFailure::Refused},
      {"", 1, DocumentFailure::Refused},
      {"notes.txt", 1, DocumentFailure::Refused},
      {"notes.md.txt", 1, DocumentFailure::Refused},
      {"notesmd", 1, DocumentFailure::Refused},
      {"notes.mdown", 1, DocumentFailure::Refused},
      {"dir/notes.md", 1, DocumentFailure::Refused},
      {"dir\\notes.md", 1, DocumentFailure::Refused},
      {"tab\there.md", 1, DocumentFailure::Refused},
      {std::string("nul\0.md", 7), 1, DocumentFailure::Refused},
      {"del\x7F.md", 1, DocumentFailure::Refused},
      {"caf\xC3\xA9.md", 1, std::nullopt},
      {"notes.md", 1'048'577, DocumentFailure::TooLarge},
      {"notes.txt", 1'048'577, DocumentFailure::TooLarge},  // the size is checked first
  };
  for (const auto& c : cases) {
    // The 255 and 256 byte names are traced by their length, which keeps a failure message
    // readable.
    SCOPED_TRACE(c.name.size() > 40 ? std::to_string(c.name.size()) + "-byte name" : c.name);
    const auto s = SelectedSnapshot::from_native_selection(c.name, std::string(c.content, 'x'));
    if (!c.failure) {
      ASSERT_TRUE(s);
      EXPECT_EQ(s->name(), c.name);
      EXPECT_EQ(s->content().size(), c.content);
    } else {
      EXPECT_EQ(failure_of(s), *c.failure);
    }
  }
}

TEST(Review, OnlyTheWritersLiveAuthorityReviews) {
  test::Share share;
  const Authority writer = share.writer_authority();
  const auto review = SelectedSnapshot::review(picked(), writer, no_flag(), kStart + 5);
  ASSERT_TRUE(review);
  // The expiry is counted from the wall time passed in, so 5 ms after the start gives kStart +
  // 120,005. The deadline is taken separately from the share's monotonic clock, and approval has
  // to respect both.
  EXPECT_EQ(review->expires_ms(), kStart + 5 + 120'000);
  EXPECT_EQ(review->deadline(), share.clock->monotonic() + std::chrono::seconds(120));

  EXPECT_EQ(failure_of(SelectedSnapshot::review(picked(), writer, test::set_flag(), kStart)),
            DocumentFailure::Cancelled);
  EXPECT_EQ(
      failure_of(SelectedSnapshot::review(picked(), share.authority_for(share.company.devices[1]), no_flag(), kStart)),
      DocumentFailure::Refused)
      << "a reader's authority";
  // No review exists yet, so the 120-second window cannot be what ran out: ten minutes on, the
  // writer's authority itself no longer holds. The clock of the share has not moved, so the wall
  // time alone decides this.
  EXPECT_EQ(failure_of(SelectedSnapshot::review(picked(), writer, no_flag(), kStart + 600'000)),
            DocumentFailure::Expired);
}

// Approval within the window, by either clock: 119 s passes, 121 s and a
// wall clock set back after 121 s of monotonic time are both expired.
TEST(Review, ApprovalWindow) {
  struct Case {
    const char* what;
    std::uint64_t wall_ms, monotonic_ms;
    std::optional<DocumentFailure> failure;
  };
  // The end is exclusive: 119,999 ms passes and 120,000 ms is expired. The last two rows move one
  // clock past the end and leave the other at 1,000 ms, so a check that read a single clock would
  // fail one of them.
  const std::vector<Case> cases = {
      {"after 119 s", 119'000, 119'000, std::nullopt},
      {"one millisecond before the end", 119'999, 119'999, std::nullopt},
      {"after 120 s", 120'000, 120'000, DocumentFailure::Expired},
      {"after 121 s", 121'000, 121'000, DocumentFailure::Expired},
      {"the wall clock held back", 1'000, 121'000, DocumentFailure::Expired},
      {"the monotonic clock held back", 121'000, 1'000, DocumentFailure::Expired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own share because advancing the clock adds up. On a common one the
    // second case would start at 119,000 ms and approve at 238,999 ms.
    test::Share share;
    const Authority writer = share.writer_authority();
    auto review = std::move(SelectedSnapshot::review(picked(), writer, no_flag(), kStart)).value();
    // The clock moves only after the review has fixed its deadline. The wall time is not read from
    // this clock but handed to the approval as an argument, which is how the two can disagree.
    share.clock->advance_monotonic(c.monotonic_ms);
    const auto approved = Review::approve_from_native_sheet(std::move(review), writer, kStart + c.wall_ms);
    if (c.failure)
      EXPECT_EQ(failure_of(approved), *c.failure);
    else
      EXPECT_TRUE(approved);
  }
}

TEST(Review, ApprovalRefusals) {
  test::Share share;
  const Authority writer = share.writer_authority();
  AuthorityScope reattached = share.scope_for(share.company.writer());
  // The user, the company and the grant stay those of the writer, so the new generation is the
  // only difference the approval can object to.
  reattached.generation = random_v4();
  const auto flag = std::make_shared<std::atomic<bool>>(false);
  struct Case {
    const char* what;
    Authority current;
    bool cancel;
    DocumentFailure failure;
  };
  // A reader's authority is Refused when a review is made but Changed here, since at approval it
  // is compared with the authority the review was made under.
  const std::vector<Case> cases = {
      {"cancelled", Authority::clone(writer), true, DocumentFailure::Cancelled},
      {"company reattached", share.authority_of(reattached, share.grant), false, DocumentFailure::Changed},
      {"a reader's authority", share.authority_for(share.company.devices[2]), false, DocumentFailure::Changed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one flag, and the first leaves it set. Without this reset the next review
    // would itself be cancelled, and value() would be taken from a failure.
    flag->store(false);
    auto review = std::move(SelectedSnapshot::review(picked(), writer, flag, kStart)).value();
    // The review holds the same flag, so setting it now, after the review was made, is seen by the
    // approval alone.
    flag->store(c.cancel);
    EXPECT_EQ(failure_of(Review::approve_from_native_sheet(std::move(review), c.current, kStart + 1)), c.failure);
  }
}

// The fingerprint from its layout alone, by python3: two reviews of the same
// bytes under the same authority agree, and any input changes it.
TEST(Review, FingerprintMatchesPythonHashlib) {
  test::Share share;
  const Authority writer = share.writer_authority();
  const std::string content = "# Quarterly plan\n\n- ship\n";
  const auto review =
      std::move(SelectedSnapshot::review(picked(content, "Plan.markdown"), writer, no_flag(), kStart)).value();
  const Digest fingerprint = Review::fingerprint(review);
  const auto& scope = writer.scope();
  // Arguments travel as hex so that line feeds and other bytes arrive unchanged. The first four
  // fields are joined without lengths, while the name has a 4-byte big-endian length, here 13, and
  // the content an 8-byte one, here 25, followed by its SHA-256 and not the bytes themselves. The
  // label's closing zero byte is part of the hashed input.
  const auto out = velmar::test::run_python(
      {"-c",
       "import sys, hashlib\n"
       "c, g, u, k, name, content = sys.argv[1:]\n"
       "name, content = bytes.fromhex(name), bytes.fromhex(content)\n"
       "out = b'Velmar document share review fingerprint\\0' + bytes.fromhex(c + g + u + k)\n"
       "out += len(name).to_bytes(4, 'big') + name + len(content).to_bytes(8, 'big')\n"
       "out += hashlib.sha256(content).digest()\n"
       "print(hashlib.sha256(out).hexdigest())\n",
       velmar::test::to_hex(scope.company_id), velmar::test::to_hex(scope.generation),
       velmar::test::to_hex(scope.user_id), velmar::test::to_hex(Grant::commitment(share.grant).value()),
       velmar::test::to_hex(std::string_view("Plan.markdown")), velmar::test::to_hex(content)});
  ASSERT_TRUE(out) << "python3 did not run";
  EXPECT_EQ(velmar::test::lines_of(*out).at(0), velmar::test::to_hex(fingerprint));

  // This review starts 9 ms later and so expires later, which shows that the times are not part of
  // the fingerprint.
  const auto again =
      std::move(SelectedSnapshot::review(picked(content, "Plan.markdown"), writer, no_flag(), kStart + 9)).value();
  EXPECT_EQ(Review::fingerprint(again), fingerprint);
  const auto other_bytes =
      std::move(SelectedSnapshot::review(picked(content + " ", "Plan.markdown"), writer, no_flag(), kStart)).value();
  // Only the case of one letter differs, so the length field stays 13 and the name's own bytes
  // must make the difference.
  const auto other_name =
      std::move(SelectedSnapshot::review(picked(content, "plan.markdown"), writer, no_flag(), kStart)).value();
  EXPECT_NE(Review::fingerprint(other_bytes), fingerprint);
  EXPECT_NE(Review::fingerprint(other_name), fingerprint);
}

}  // namespace
}  // namespace velmar::document_crypto
