// The icon entry against a desktop entry and an icon theme of the test's own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "bridge/app_icon_entries.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace velmar {
namespace {

std::string answer_for(const char* path) {
  char* text = velmar_app_icon_png_base64(path);
  std::string out = text ? text : "NULL";
  velmar_app_icon_free(text);
  return out;
}

TEST(AppIconEntry, DrawsADesktopEntrysThemedIconAt64Pixels) {
  test::TempDir dir;
  test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  // A red 48 px icon in the user's hicolor theme, and an entry that names it.
  const auto apps = dir / "data" / "icons" / "hicolor" / "48x48" / "apps";
  std::filesystem::create_directories(apps);
  GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 48, 48);
  gdk_pixbuf_fill(red, 0xff0000ff);
  ASSERT_TRUE(gdk_pixbuf_save(red, (apps / "velmar-fixture-app.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(red);
  const auto entry = dir / "Fixture.desktop";
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Fixture\nExec=true\nIcon=velmar-fixture-app\n";
  const auto unknown = dir / "Unknown.desktop";
  std::ofstream(unknown) << "[Desktop Entry]\nType=Application\nName=Unknown\nExec=true\nIcon=velmar-no-such-icon\n";

  // This thread is the main thread here: the entry draws at once.
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  const std::string text = answer_for(entry.c_str());
  ASSERT_EQ(text.rfind("iVBORw0KGgo", 0), 0u) << text.substr(0, 80);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  gsize size = 0;
  guchar* png = g_base64_decode(text.c_str(), &size);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, png, size, nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
  EXPECT_EQ(gdk_pixbuf_get_width(image), 64);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 64);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image));
  const guchar* centre = gdk_pixbuf_get_pixels(image) + 32 * gdk_pixbuf_get_rowstride(image) + 32 * 4;
  EXPECT_EQ(centre[0], 255);
  EXPECT_EQ(centre[1], 0);
  EXPECT_EQ(centre[3], 255);
  g_object_unref(loader);
  g_free(png);

  struct Case {
    const char* path;
    const char* expected;
  };
  const Case failures[] = {
      {nullptr, "error: application path is missing"},
      {"", "error: application path is invalid"},
      {"/tmp/caf\xc3", "error: application path is invalid"},
      {unknown.c_str(), "error: the system returned no application icon"},
  };
  for (const auto& c : failures) EXPECT_EQ(answer_for(c.path), c.expected);
  g_main_context_release(nullptr);
}

TEST(AppIconEntry, ACallerOffTheMainThreadWaitsForTheDrawingOnlySoLong) {
  test::TempDir dir;
  const std::string folder = dir.path().string();
  // The test thread owns the main context. Not iterating it, a caller on
  // another thread gives up after its limit; iterating it, the icon comes.
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  auto stuck = std::async(std::launch::async, [&] {
    char* text = bridge::app_icon_png_base64_within(folder.c_str(), std::chrono::milliseconds(50));
    std::string out = text;
    velmar_app_icon_free(text);
    return out;
  });
  EXPECT_EQ(stuck.get(), "error: the system returned no application icon data");
  while (g_main_context_iteration(nullptr, false)) {
  }

  auto served = std::async(std::launch::async, [&] { return answer_for(folder.c_str()); });
  // The caller's own limit bounds this loop.
  do {
    g_main_context_iteration(nullptr, false);
  } while (served.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready);
  EXPECT_NE(served.get(), "error: the system returned no application icon data");
  g_main_context_release(nullptr);
}

}  // namespace
}  // namespace velmar
