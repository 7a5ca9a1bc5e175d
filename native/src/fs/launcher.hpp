#pragma once
// The desktop's launcher as the file commands see it: which files the
// system would run, and handing a file or URL to an application. The app
// registers the desktop's own at start; tests register fakes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar {

class Launcher {
 public:
  virtual ~Launcher() = default;

  // True when the system would run the file rather than show it, judged by
  // the content type it sees in the name and the first bytes (`head`).
  virtual bool runs_as_program(const std::filesystem::path& path, std::string_view head) const = 0;

  // Hands an absolute path or a URL to the default application for it, or
  // to the application `app_id`, never through a shell. `background` asks
  // that the application not be raised; whether it is, is up to the window
  // manager. The error is the text shown to the user.
  virtual Result<Ok, std::string> open(const std::string& target, bool background,
                                       const std::optional<std::string>& app_id) = 0;
};

}  // namespace velmar
