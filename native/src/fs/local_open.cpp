/*
 * Decides whether a path or file URL given to a command may be handed to the system's opener, then
 * hands it over. The text is checked and turned into an absolute path before the file system is
 * touched. That path is then resolved, and its canonical form must pass the grant registry, the
 * extension lists, the file mode test and the content test. The command runs this whole chain and
 * the opening itself inside one pool task and answers failures as plain text.
 */
#include "fs/local_open.hpp"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "audio_player/audio_player.hpp"
#include "fs/legacy_pool_task.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace velmar {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxRequestBytes = 16384;
constexpr const char* kUnsupported = "Unsupported local resource";
constexpr const char* kNavigation = "Path cannot contain parent or current-directory components";
constexpr const char* kExecutable = "Refusing to open an executable";
constexpr const char* kSymlink = "Refusing to open a symbolic link";

// Refused in any folder above the target: what lies inside is part of a program.
constexpr std::array<std::string_view, 11> kBundleExtensions{
    "action", "app", "bundle", "kext", "plugin", "prefpane", "qlgenerator", "saver", "service", "workflow", "xpc"};

// Refused as the target itself; flatpakref is how Linux installs software
// with one click.
constexpr std::array<std::string_view, 72> kExecutableExtensions{
    "action", "apk",    "app",     "appimage", "appx",     "bash",  "bat",     "bin",         "bundle",
    "cab",    "cgi",    "cmd",     "com",      "command",  "cpl",   "csh",     "deb",         "desktop",
    "dll",    "dmg",    "dylib",   "exe",      "fileloc",  "fish",  "flatpakref", "gadget",   "inetloc",
    "ipa",    "iso",    "jar",     "jse",      "js",       "kext",  "ksh",     "mjs",         "mpkg",
    "msi",    "msix",   "msp",     "php",      "pkg",      "pl",    "plugin",  "prefpane",    "ps1",
    "psd1",   "psm1",   "py",      "pyc",      "pyo",      "qlgenerator", "rb", "rpm",        "run",
    "saver",  "scpt",   "scptd",   "scr",      "service",  "sh",    "so",      "terminal",    "tool",
    "vbe",    "vbs",    "webloc",  "workflow", "wsh",      "wsf",   "xip",     "xpc",         "zsh"};

// The only regular files that open, besides audio files.
constexpr std::array<std::string_view, 58> kOpenableExtensions{
    "avif", "avi",  "bmp",  "css",     "csv",  "doc",     "docx",  "epub", "gif",  "heic",  "heif", "htm",
    "html", "ico",  "icns", "jfif",    "jpeg", "jpg",     "json",  "key",  "keynote", "log", "m4v",  "markdown",
    "md",   "mkv",  "mov",  "mp4",     "mpeg", "mpg",     "numbers", "odp", "ods", "odt",   "ogv",  "pages",
    "pdf",  "png",  "ppt",  "pptx",    "rtf",  "rtfd",    "srt",   "svg",  "text", "tif",   "tiff", "tsv",
    "txt",  "vtt",  "webm", "webp",    "xls",  "xlsx",    "xml",   "yaml", "yml",  "zip"};

template <std::size_t N>
bool has_listed_extension(const std::string& name, const std::array<std::string_view, N>& list) {
  // extension() starts at the last dot, so "a.tar.SH" is compared as "sh". A name that ends in a
  // dot gives just "." and matches nothing.
  const std::string ext = fs::path(name).extension().native();
  if (ext.size() < 2 || !is_valid_utf8(ext)) return false;
  // The lengths must be equal because strncasecmp compares only the listed extension's length:
  // without that test "docs" would match "doc".
  for (auto known : list)
    if (ext.size() - 1 == known.size() && strncasecmp(ext.c_str() + 1, known.data(), known.size()) == 0) return true;
  return false;
}

// U+0000–U+001F, U+007F–U+009F.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    // UTF-8 writes U+0080 to U+009F as C2 80 to C2 9F. U+0085 (C2 85) is caught here, while U+00A9
    // (C2 A9) passes.
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A percent sign not followed by two hex digits stays literal.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // One pass only: "%252e" gives "%2e", which is not decoded again. The length test keeps a
    // cut-off "%4" at the end literal.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Pieces between slashes and backslashes; `decoded` percent-decodes each.
bool has_navigation_piece(std::string_view text, bool decoded) {
  std::size_t start = 0;
  // Runs one step past the end so that the last piece is tested too. Splitting comes before
  // decoding: "/a/%2e%2e/b" is caught, but an encoded slash does not start a new piece.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '/' && text[i] != '\\') continue;
    std::string piece(text.substr(start, i - start));
    if (decoded) piece = percent_decode(piece);
    if (piece == "." || piece == ".." || (decoded && piece.find('\0') != std::string::npos)) return true;
    start = i + 1;
  }
  return false;
}

// The local path named by a file URL: no credentials, query or fragment, a
// host that is absent or "localhost"; parsed as the URL standard parses
// file URLs (backslashes count as slashes).
Result<std::string, NativeError> file_url_path(std::string_view text) {
  if (has_navigation_piece(text, true)) return fail(NativeError::invalid(kNavigation));
  // The caller has already matched the five bytes of "file:".
  std::string rest(text.substr(5));
  for (char& c : rest)
    if (c == '\\') c = '/';
  // Tested before decoding, so a file name holding a question mark can still be named by writing
  // it as "%3F".
  if (rest.find_first_of("?#") != std::string::npos) return fail(NativeError::invalid(kUnsupported));
  std::string path;
  if (rest.starts_with("//")) {
    const std::size_t end = rest.find('/', 2);
    // "//localhost/tmp/a" gives host "localhost" and path "/tmp/a", and "///tmp/a" gives an empty
    // host. "user@localhost" or a host with a port fails the comparison below, which is how
    // credentials are refused.
    const std::string host = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0)
      return fail(NativeError::invalid(kUnsupported));
    path = end == std::string::npos ? "/" : rest.substr(end);
  } else {
    path = rest.starts_with('/') ? rest : "/" + rest;
  }
  return percent_decode(path);
}

// lstat-based checks shared by the requested and the canonical path.
Result<Ok, NativeError> check_not_link(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return fail(NativeError::not_found(display_path(path)));
    return fail(NativeError::io_errno("Inspect local resource", path, errno));
  }
  if (S_ISLNK(st.st_mode)) return fail(NativeError::invalid(kSymlink));
  return Ok{};
}

// The system picks the handler by the content type it sees, name and data
// together; a file it would run is refused whatever its name says.
Result<Ok, NativeError> check_content_type(const Launcher& launcher, const fs::path& path) {
  VELMAR_TRY(auto file, open_regular_file_nofollow(path));
  char head[4096];
  ssize_t got = ::read(file.get(), head, sizeof head);
  if (got < 0) return fail(NativeError::io_errno("Inspect local resource", path, errno));
  // An empty file reads 0 bytes, and the launcher is then asked with an empty head.
  if (launcher.runs_as_program(path, std::string_view(head, static_cast<std::size_t>(got))))
    return fail(NativeError::invalid(kExecutable));
  return Ok{};
}

Result<Ok, NativeError> check_openable(const Launcher& launcher, const fs::path& canonical) {
  auto parts = path_components(canonical.native());
  // The last component is left out here because the longer list below judges it, and that list
  // holds these extensions too. "/opt/Tool.app/readme.txt" is refused for its folder.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    if (has_listed_extension(std::string(parts[i]), kBundleExtensions)) return fail(NativeError::invalid(kExecutable));
  const std::string name = canonical.filename().native();
  if (has_listed_extension(name, kExecutableExtensions)) return fail(NativeError::invalid(kExecutable));
  struct stat st{};
  if (::lstat(canonical.c_str(), &st) != 0) return fail(NativeError::io_errno("Inspect local resource", canonical, errno));
  // Folders must leave before the mode test: on a folder the execute bits mean passage, and nearly
  // every folder has them.
  if (S_ISDIR(st.st_mode)) return Ok{};
  if (S_ISLNK(st.st_mode)) return fail(NativeError::invalid(kSymlink));
  if (!S_ISREG(st.st_mode)) return fail(NativeError::invalid("Path is not a file or folder"));
  // One execute bit of the three is enough: "notes.txt" with mode 0744 is refused, with 0644 it
  // goes on.
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return fail(NativeError::invalid(kExecutable));
  if (!audio_player::is_audio_path(canonical) && !has_listed_extension(name, kOpenableExtensions))
    return fail(NativeError::invalid("That file type cannot be opened from Velmar"));
  return check_content_type(launcher, canonical);
}

}  // namespace

Result<fs::path, NativeError> approve_local_open(const GrantRegistry& registry, const Launcher& launcher,
                                                std::string_view requested) {
  const std::string_view text = trim_white_space(requested);
  if (text.empty() || text.size() > kMaxRequestBytes || has_control_character(text))
    return fail(NativeError::invalid(kUnsupported));

  std::string path_text;
  // The scheme matches in either case. Another scheme, such as "https:", takes the plain branch
  // and fails the test for a leading slash.
  if (text.size() >= 5 && strncasecmp(text.data(), "file:", 5) == 0) {
    VELMAR_TRY(path_text, file_url_path(text));
  } else {
    // A plain path is taken literally: "%2e%2e" here is the name of an entry, not a step upwards.
    if (has_navigation_piece(text, false)) return fail(NativeError::invalid(kNavigation));
    path_text = std::string(text);
  }
  if (!path_text.starts_with('/')) return fail(NativeError::invalid("Path must be absolute"));
  for (auto part : path_components(path_text))
    if (part == "..") return fail(NativeError::invalid(kNavigation));
  // Decoding can produce bytes the request did not hold, such as "%FF". A zero byte would end the
  // path early in the C calls below.
  if (!is_valid_utf8(path_text) || path_text.find('\0') != std::string::npos)
    return fail(NativeError::invalid(kUnsupported));

  const fs::path path(path_text);
  // Must come before realpath, which follows a final link and leaves no trace of it. lstat does
  // not follow only the last component, so links among the folders above are accepted and
  // resolved.
  VELMAR_TRY_VOID(check_not_link(path));
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), std::free);
  if (!resolved) {
    if (errno == ENOENT || errno == ENOTDIR) return fail(NativeError::not_found(display_path(path)));
    return fail(NativeError::io_errno("Resolve local resource", path, errno));
  }
  const fs::path canonical(resolved.get());
  VELMAR_TRY_VOID(check_not_link(canonical));

  // Comes before the grant lookup, so a grant that covers the configuration folder still opens
  // nothing in it.
  if (path_starts_with(canonical.native(), registry.config_dir().native()))
    return fail(NativeError::access_denied(display_path(canonical)));
  // The canonical path is what gets authorized: a request through a linked folder is judged by
  // where it really ends.
  VELMAR_TRY_VOID(registry.authorize_resolved(canonical, kLocalResourceRoles));
  VELMAR_TRY_VOID(check_openable(launcher, canonical));
  // Callers must open this path and not the requested text, since the tests above were made on it.
  return canonical;
}

boost::asio::awaitable<catalogue::Answer> open_local_resource(catalogue::CommandContext& ctx,
                                                              catalogue::CommandArgs args) {
  auto registry = ctx.states().try_get<GrantRegistry>();
  auto launcher = ctx.states().try_get<Launcher>();
  auto players = ctx.states().try_get<audio_player::HandlerSource>();
  const std::string requested = args.text("path");
  const bool background = args.boolean("background");
  const std::optional<std::string> player = args.opt_text("audioPlayer");
  // The task captures by reference, so what it uses must be locals of this coroutine, whose frame
  // stays in place while it waits here.
  co_return co_await run_legacy_pool_task(ctx, "Open local resource task failed: ", [&]() -> catalogue::Answer {
    if (!registry) return catalogue::answer_error_text("Native grant registry is unavailable");
    if (!launcher) return catalogue::answer_error_text("The system opener is unavailable");
    auto approved = approve_local_open(*registry, *launcher, requested);
    if (!approved) return catalogue::answer_error_text(legacy_error(approved.error()));
    const std::string path = lossy_utf8(approved->native());
    // A player that fails to open the file is not reported: control falls through to the system's
    // default handler, and only that one's error reaches the page.
    if (auto app = players ? audio_player::player_for(*players, approved->native(), player) : std::nullopt)
      if (launcher->open(path, background, app)) return Json(nullptr);
    auto opened = launcher->open(path, background, std::nullopt);
    if (!opened) return catalogue::answer_error_text(opened.error());
    return Json(nullptr);
  });
}

}  // namespace velmar
