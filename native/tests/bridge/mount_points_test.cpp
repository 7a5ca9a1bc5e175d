// The mount table's points as mountinfo writes them.
#include "bridge/mount_points.hpp"

#include <gtest/gtest.h>

namespace velmar::bridge {
namespace {

// In the table, \040 is octal for a space, \134 for a backslash and \011 for a tab. \04 lacks a
// third digit, so it stays as written; the truncated and empty lines give no point.
TEST(MountPoints, AreTheFifthFieldWithItsEscapesUndone) {
  const std::string table =
      "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/root rw\n"
      "40 22 0:35 / /media/user/My\\040Disk rw shared:20 - vfat /dev/sdb1 rw\n"
      "41 22 0:36 / /a\\134b\\011c rw - tmpfs none rw\n"
      "42 22 0:37 / /odd\\04 rw - tmpfs none rw\n"
      "truncated line\n\n";
  EXPECT_EQ(mount_points_of(table),
            (std::set<std::string>{"/", "/media/user/My Disk", "/a\\b\tc", "/odd\\04"}));
}

}  // namespace
}  // namespace velmar::bridge
