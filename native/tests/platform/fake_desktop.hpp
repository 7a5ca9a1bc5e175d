#pragma once
// Desktop entries of our own stand in for the user's applications: each
// appends what it was handed to $VELMAR_TEST_OPEN_LOG (the player with a
// "player:" prefix). PDF files, MP3 files and folders have the viewer as
// their default; the player is offered for MP3 and WAV files, the recorder
// for WAV files, and a helper kept out of menus for both; the editor takes
// text alone; nothing handles .odt.
// GIO reads the application folders once per process, so they are set up
// once, before the first launch.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/system_temp_dir.hpp"

namespace velmar::test {

inline void write_desktop_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::filesystem::path fake_desktop_dir() {
  return system_temp_dir() / ("velmar-opener-" + std::to_string(::getpid()));
}

inline const std::filesystem::path& fake_applications_home() {
  static const std::filesystem::path home = [] {
    const std::filesystem::path dir = fake_desktop_dir();
    std::filesystem::create_directories(dir / "data" / "applications");
    std::filesystem::create_directories(dir / "dirs");
    std::filesystem::create_directories(dir / "config");
    std::error_code ec;
    std::filesystem::create_directory_symlink("/usr/share/mime", dir / "dirs" / "mime", ec);
    write_desktop_file(dir / "record.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$VELMAR_TEST_OPEN_LOG\"\n");
    ::chmod((dir / "record.sh").c_str(), 0755);
    write_desktop_file(dir / "player.sh", "#!/bin/sh\nprintf 'player:%s\\n' \"$1\" >> \"$VELMAR_TEST_OPEN_LOG\"\n");
    ::chmod((dir / "player.sh").c_str(), 0755);
    write_desktop_file(dir / "data" / "applications" / "velmar-test-player.desktop",
                       "[Desktop Entry]\nType=Application\nName=Player\nExec=" + (dir / "player.sh").string() +
                           " %f\nMimeType=audio/mpeg;audio/x-wav;\n");
    write_desktop_file(dir / "data" / "applications" / "velmar-test-recorder.desktop",
                       "[Desktop Entry]\nType=Application\nName=alpha Recorder\nExec=" + (dir / "record.sh").string() +
                           " %f\nMimeType=audio/x-wav;\n");
    write_desktop_file(dir / "data" / "applications" / "velmar-test-helper.desktop",
                       "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\nExec=" +
                           (dir / "record.sh").string() + " %f\nMimeType=audio/mpeg;audio/x-wav;\n");
    write_desktop_file(dir / "data" / "applications" / "velmar-test-editor.desktop",
                       "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + (dir / "record.sh").string() +
                           " %f\nMimeType=text/plain;\n");
    write_desktop_file(dir / "data" / "applications" / "velmar-test-viewer.desktop",
                       "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + (dir / "record.sh").string() +
                           " %f\nMimeType=application/pdf;audio/mpeg;inode/directory;\n");
    // This app as the default web browser, beside an outside browser of ours.
    write_desktop_file(dir / "web.sh", "#!/bin/sh\nprintf '%s:%s\\n' \"$0\" \"$1\" >> \"$VELMAR_TEST_OPEN_LOG\"\n");
    ::chmod((dir / "web.sh").c_str(), 0755);
    std::error_code linked;
    std::filesystem::create_symlink(dir / "web.sh", dir / "velmar", linked);
    std::filesystem::create_symlink(dir / "web.sh", dir / "fox", linked);
    write_desktop_file(dir / "data" / "applications" / "com.velmar.app.desktop",
                       "[Desktop Entry]\nType=Application\nName=Velmar\nExec=" + (dir / "velmar").string() +
                           " %U\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    write_desktop_file(dir / "data" / "applications" / "velmar-test-fox.desktop",
                       "[Desktop Entry]\nType=Application\nName=Fox\nExec=" + (dir / "fox").string() +
                           " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n");
    write_desktop_file(dir / "config" / "mimeapps.list",
                       "[Default Applications]\nx-scheme-handler/https=com.velmar.app.desktop\n"
                       "x-scheme-handler/http=com.velmar.app.desktop\n"
                       "x-scheme-handler/mailto=velmar-test-fox.desktop\n"
                       "application/pdf=velmar-test-viewer.desktop\n"
                       "audio/mpeg=velmar-test-viewer.desktop\ninode/directory=velmar-test-viewer.desktop\n");
    // What update-desktop-database writes: GIO finds applications by type here.
    write_desktop_file(dir / "data" / "applications" / "mimeinfo.cache",
                       "[MIME Cache]\napplication/pdf=velmar-test-viewer.desktop;\n"
                       "audio/mpeg=velmar-test-viewer.desktop;velmar-test-player.desktop;velmar-test-helper.desktop;\n"
                       "audio/x-wav=velmar-test-player.desktop;velmar-test-recorder.desktop;velmar-test-helper.desktop;\n"
                       "text/plain=velmar-test-editor.desktop;\n"
                       "x-scheme-handler/https=com.velmar.app.desktop;velmar-test-fox.desktop;\n"
                       "x-scheme-handler/http=com.velmar.app.desktop;velmar-test-fox.desktop;\n"
                       "x-scheme-handler/mailto=velmar-test-fox.desktop;\n"
                       "inode/directory=velmar-test-viewer.desktop;\n");
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir / "dirs").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(fake_desktop_dir(), ignored);
    });
    return dir;
  }();
  return home;
}

// What the fake applications received, one line per launch. The launched
// script writes after the launcher returns, so this waits for it, bounded
// generously: a loaded machine can hold the other process up for seconds.
inline std::string wait_for_log(const std::filesystem::path& log) {
  const auto written = [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(log, error);
    return !error && size > 0;
  };
  for (int i = 0; i < 600 && !written(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::stringstream s;
  s << std::ifstream(log).rdbuf();
  return s.str();
}

}  // namespace velmar::test
