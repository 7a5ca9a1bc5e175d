#pragma once
// The configuration compiled into the executable: identity, the main
// window, the content policy and the updater settings. Nothing reads a
// configuration file at start-up.
#include <array>
#include <string_view>

namespace velmar::config {

inline constexpr std::string_view kProductName = "Velmar";
inline constexpr std::string_view kVersion = "0.3.1";
inline constexpr std::string_view kIdentifier = "com.velmar.app";
inline constexpr std::string_view kDescription = "A local-first Markdown workspace and planner";
inline constexpr std::string_view kUserAgent = "Velmar/0.3.1";

// Origins of the three schemes of the application's web context.
inline constexpr std::string_view kAppScheme = "velmar";
inline constexpr std::string_view kAppOrigin = "velmar://localhost";
inline constexpr std::string_view kIpcScheme = "velmar-ipc";
inline constexpr std::string_view kAssetScheme = "velmar-asset";

struct WindowConfig {
  std::string_view label;
  std::string_view page;
  std::string_view title;
  int width;
  int height;
};

inline constexpr WindowConfig kMainWindow{"main", "index.html", "Velmar", 1200, 800};
inline constexpr std::string_view kBrowserControlsView = "browser-controls";

struct CspDirective {
  std::string_view name;
  std::string_view sources;
};

// The content policy of every served HTML page, in this order; script
// hashes are appended to script-src when a page is served. The one network
// origin the page may fetch is the word-suggestion service of the editor's
// synonym lookup (WORD_SERVICE_ORIGIN in the page). script-src names the
// app's origin as well as 'self': a sandboxed preview frame has an opaque
// origin, and it loads the app's own controller script from there.
inline constexpr std::array<CspDirective, 6> kContentPolicy{{
    {"default-src", "'self'"},
    {"connect-src", "'self' velmar-ipc: https://api.datamuse.com"},
    {"img-src", "'self' velmar-asset: data: blob: https:"},
    {"media-src", "'self' velmar-asset: blob: https:"},
    {"style-src", "'self' 'unsafe-inline'"},
    {"script-src", "'self' velmar://localhost"},
}};

// Updater settings: the signed feed and the minisign public key that signs it.
inline constexpr std::string_view kUpdaterEndpoint = "https://velmar.app/updates/latest.json";
inline constexpr bool kUpdaterRequireSignedVersion = true;

// The social posting service's API: every proxied route is appended to it.
inline constexpr std::string_view kZernioApiBase = "https://zernio.com/api/v1";
// Where the posting service's presigned uploads go (a suffix: subdomains
// only) and the one host of its public media.
inline constexpr std::string_view kZernioStorageSuffix = ".storage.zernio.com";
inline constexpr std::string_view kZernioMediaHost = "media.zernio.com";

// The community service's API: every proxied route is appended to it.
inline constexpr std::string_view kSkoolApiBase = "https://api.skool.com";

}  // namespace velmar::config
