// Which command bodies are parsed off the main thread, and that requests
// still run in arrival order around them. The off-thread step is a fake
// that holds each parse until the test releases it, so no timing is involved.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/shell/ipc_queue.hpp"

namespace velmar::app {
namespace {

// A JSON object body of exactly `size` (at least 32) bytes naming request `id`.
std::string body_of(std::size_t size, int id) {
  std::string body = "{\"id\":" + std::to_string(id) + ",\"pad\":\"";
  body.append(size - body.size() - 2, 'x');
  return body + "\"}";
}

class IpcQueueTest : public ::testing::Test {
 protected:
  struct Held {
    std::function<catalogue::Payload()> parse;
    std::function<void(catalogue::Payload)> resume;
  };

  void submit(std::size_t size, int id) {
    queue->submit(body_of(size, id), false, [this](catalogue::Payload payload) {
      ASSERT_FALSE(payload.raw_bytes);
      ran.push_back(payload.value.at("id").get<int>());
    });
  }
  // Runs the held parse `i` "off the main thread" and resumes with it.
  void release(std::size_t i) {
    auto held = std::move(off_main.at(i));
    held.resume(held.parse());
  }

  std::vector<Held> off_main;
  std::vector<int> ran;
  std::unique_ptr<IpcQueue> queue = std::make_unique<IpcQueue>(
      [this](auto parse, auto resume) { off_main.push_back({std::move(parse), std::move(resume)}); });
};

TEST_F(IpcQueueTest, OnlyBodiesAboveTheThresholdLeaveTheMainThread) {
  struct Case {
    std::size_t size;
    bool off_main;
  };
  const Case cases[] = {{0, false},
                        {2, false},
                        {kOffMainParseBytes, false},
                        {kOffMainParseBytes + 1, true},
                        {100u << 20, true}};
  for (const auto& c : cases) EXPECT_EQ(parses_off_main(c.size), c.off_main) << c.size;

  submit(64, 1);
  submit(kOffMainParseBytes, 2);
  EXPECT_TRUE(off_main.empty());
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));  // small bodies run at once
  submit(kOffMainParseBytes + 1, 3);
  ASSERT_EQ(off_main.size(), 1u);
  EXPECT_EQ(ran.size(), 2u);
  release(0);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(IpcQueueTest, RequestsBehindALargeBodyWaitForItAndKeepTheirOrder) {
  submit(kOffMainParseBytes + 1, 1);
  submit(32, 2);
  submit(kOffMainParseBytes + 100, 3);
  submit(32, 4);
  ASSERT_EQ(off_main.size(), 2u);  // small bodies are still parsed at once
  EXPECT_TRUE(ran.empty());

  release(1);  // the later large body finishes first
  EXPECT_TRUE(ran.empty());
  release(0);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));

  submit(32, 5);  // an empty queue runs at once again
  EXPECT_EQ(ran.back(), 5);
}

TEST_F(IpcQueueTest, ABodyThatIsNotAnObjectStaysRawBytesOffTheMainThread) {
  std::vector<bool> raw;
  queue->submit(std::string(kOffMainParseBytes + 1, '['), false, [&](catalogue::Payload p) { raw.push_back(p.raw_bytes); });
  ASSERT_EQ(off_main.size(), 1u);
  release(0);
  EXPECT_EQ(raw, (std::vector<bool>{true}));
}

// A main-thread command's large text sent as its own bytes is put together
// off the main thread too (checking tens of MiB of UTF-8 is no small parse).
TEST_F(IpcQueueTest, ATextSentAsItsOwnBytesIsParsedHereAndALargeOneOffTheMainThread) {
  std::vector<std::size_t> sizes;
  auto take = [&](catalogue::Payload p) {
    ASSERT_FALSE(p.raw_bytes);
    ASSERT_FALSE(p.body);
    sizes.push_back(p.value.at("result").get_ref<const std::string&>().size());
  };
  queue->submit("result\n{\"id\":\"a\",\"result\":\"\"}\nsmall", true, take);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{5}));
  queue->submit("result\n{\"id\":\"a\",\"result\":\"\"}\n" + std::string(kOffMainParseBytes, 'x'), true, take);
  ASSERT_EQ(off_main.size(), 1u);
  EXPECT_EQ(sizes.size(), 1u);
  release(0);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{5, kOffMainParseBytes}));
}

TEST_F(IpcQueueTest, AParseFinishingAfterTheQueueIsGoneRunsNothing) {
  submit(kOffMainParseBytes + 1, 1);
  queue.reset();
  release(0);
  EXPECT_TRUE(ran.empty());
}

// A body its command parses on a worker is not parsed here, but still
// waits behind a large body ahead of it.
TEST_F(IpcQueueTest, UnparsedBodiesKeepTheirPlaceInTheOrder) {
  std::vector<std::string> unparsed;
  auto take = [&](catalogue::Payload p) {
    ASSERT_TRUE(p.body);
    unparsed.push_back(*p.body);
    ran.push_back(-1);
  };
  queue->submit_unparsed("{\"a\":", false, take);  // not even JSON: never parsed here
  EXPECT_EQ(unparsed, (std::vector<std::string>{"{\"a\":"}));
  submit(kOffMainParseBytes + 1, 1);
  queue->submit_unparsed(std::string(kOffMainParseBytes + 1, 'x'), true, take);
  EXPECT_EQ(off_main.size(), 1u);  // only the parsed body left the main thread
  EXPECT_EQ(ran, (std::vector<int>{-1}));
  release(0);
  EXPECT_EQ(ran, (std::vector<int>{-1, 1, -1}));
}

}  // namespace
}  // namespace velmar::app
