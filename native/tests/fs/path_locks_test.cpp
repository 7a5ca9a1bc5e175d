// One mutex per path however it is spelt, apart from every other path's,
// kept while anyone holds it and made anew once no one does; the many
// paths a listing's threads lock at once each keep theirs.
#include "fs/path_locks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmar {
namespace {

std::shared_ptr<PathMutex> mutex_of(const std::string& path) {
  auto m = path_mutex(path);
  EXPECT_TRUE(m.ok()) << path;
  return m ? *m : nullptr;
}

TEST(PathLocks, OneMutexPerPathHoweverSpeltWhileHeld) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/notes/a.md", "/notes/a.md", true},
      {"/notes/a.md", "/notes//a.md", true},
      {"/notes/a.md", "/notes/./a.md", true},
      {"/notes/a.md", "/notes/a.md/", true},
      {"/notes/a.md", "/notes/A.md", false},
      {"/notes/a.md", "/notes/b.md", false},
      {"/notes/a.md", "/notes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const auto a = mutex_of(c.a);
    EXPECT_EQ(mutex_of(c.b) == a, c.same);
  }
  // A thousand paths held at once, as a listing's threads hold theirs: each
  // keeps its own, found again while held.
  std::vector<std::shared_ptr<PathMutex>> held;
  for (int i = 0; i < 1000; ++i) held.push_back(mutex_of("/library/Folder " + std::to_string(i % 10) + "/" + std::to_string(i) + ".md"));
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(mutex_of("/library/Folder " + std::to_string(i % 10) + "//" + std::to_string(i) + ".md"), held[i]) << i;
    if (i > 0) EXPECT_NE(held[i], held[i - 1]) << i;
  }
  // The tables keep no mutex alive: once no one holds it, it is made
  // anew, so a poisoned one does not outlive its holders.
  std::weak_ptr<PathMutex> gone = held[0];
  held.clear();
  EXPECT_TRUE(gone.expired());
}

}  // namespace
}  // namespace velmar
