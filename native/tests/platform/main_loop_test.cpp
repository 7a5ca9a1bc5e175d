#include "platform/main_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace velmar {
namespace {

// Runs the default main context until `done` holds; bounded so a lost
// post fails the test instead of hanging it.
template <class Done>
bool iterate_until(Done done) {
  for (int i = 0; i < 10000 && !done(); ++i) g_main_context_iteration(nullptr, TRUE);
  return done();
}

TEST(MainLoop, PostsRunLaterAndInOrder) {
  std::string ran;
  post_main([&] { ran += 'a'; });
  post_main([&] { ran += 'b'; });
  EXPECT_EQ(ran, "") << "a post from the main thread waits until its caller returns to the loop";
  std::thread other([&] { post_main([&] { ran += 'c'; }); });
  other.join();
  ASSERT_TRUE(iterate_until([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, "abc");
}

}  // namespace
}  // namespace velmar
