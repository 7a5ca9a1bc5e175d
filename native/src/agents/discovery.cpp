/*
 * Finds each provider's command-line program on disk, asks the OpenAI or Anthropic one for its
 * version, and turns the answers into JSON records and sign-in commands. executable_directories
 * feeds executable, on which installed_capabilities and provider_status build. status inspects
 * four providers side by side and lists the records in kProviders order. Only successful probe
 * results are kept between calls, in one locked entry for each of the two probed providers.
 */
#include "agents/discovery.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "agents/model_catalogue.hpp"
#include "agents/pump.hpp"
#include "agents/run_directory.hpp"
#include "support/start_thread.hpp"
#include "support/utf8.hpp"

namespace velmar::agents {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> sign_in_words(Provider provider) {
  switch (provider) {
    case Provider::OpenAi: return {"login"};
    case Provider::Anthropic: return {"auth", "login"};
    case Provider::Gemini: return {};
    case Provider::Xai: return {"login"};
  }
  return {};
}

// Inside single quotes sh gives a meaning only to the closing quote, so a quote in the word closes
// the string, adds an escaped one and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The mutex guards the other fields. `path` stays empty until a first probe succeeds, so the
// zeroed identity is never compared as if it were a real file's.
struct ProbeEntry {
  std::mutex mutex;
  std::optional<std::string> path;
  struct stat identity {};
  std::chrono::steady_clock::time_point probed;
  Capabilities values;
};

// Has room for OpenAi and Anthropic alone: another provider would land in the second entry, so
// callers must turn Gemini and Xai away first.
ProbeEntry& probe_entry(Provider provider) {
  static ProbeEntry codex, claude;
  return provider == Provider::OpenAi ? codex : claude;
}

// Device and inode notice a replaced file, size and modification time one rewritten in place.
bool same_identity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

std::vector<fs::path> executable_directories() {
  std::vector<fs::path> out;
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    for (;;) {
      const auto colon = rest.find(':');
      // An empty part, as in /bin::/usr/bin, becomes an empty path, which the filter at the end
      // drops along with the relative ones.
      out.emplace_back(std::string(rest.substr(0, colon)));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (const char* home = std::getenv("HOME")) {
    for (const char* sub : {".local/bin", ".grok/bin", ".npm-global/bin"}) out.push_back(fs::path(home) / sub);
  }
  for (const char* fixed : {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}) out.emplace_back(fixed);
  std::erase_if(out, [](const fs::path& p) { return !p.is_absolute(); });
  return out;
}

std::optional<fs::path> executable(Provider provider) {
  for (const auto& dir : executable_directories()) {
    const fs::path candidate = dir / std::string(program_name(provider));
    struct stat st {};
    // stat follows links, so a link to a program counts; a directory with execute bits does not.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111)) return candidate;
  }
  return std::nullopt;
}

std::string login_command(Provider provider) {
  std::string out(program_name(provider));
  for (const auto& w : sign_in_words(provider)) out += " " + w;
  return out;
}

Result<std::string, NativeError> login_script(const fs::path& program, Provider provider) {
  const std::string& text = program.native();
  bool ok = is_valid_utf8(text) && program.is_absolute();
  for (std::size_t i = 0; ok && i < text.size(); ++i) {
    const unsigned char c = text[i];
    // Refuses ASCII control characters and U+0080 to U+009F, which UTF-8 writes as c2 80 to c2 9f:
    // c2 9b fails, c2 a0 passes. The UTF-8 check above already ensures that the second byte is at
    // least 80.
    ok = !(c < 0x20 || c == 0x7f || (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f));
  }
  if (!ok) return fail(NativeError::invalid("CLI executable path is invalid"));
  std::string line = "exec " + shell_quote(text);
  for (const auto& w : sign_in_words(provider)) line += " " + shell_quote(w);
  return "#!/bin/sh\n" + line + "\n";
}

Capabilities installed_capabilities(Provider provider) {
  if (provider == Provider::Gemini || provider == Provider::Xai) return capabilities(provider, "");
  auto program = executable(provider);
  if (!program) return capabilities(provider, "");
  ProbeEntry& entry = probe_entry(provider);
  // Held through the probe, so a second caller for the same provider waits and then finds the
  // fresh entry instead of starting the program again.
  std::lock_guard lock(entry.mutex);
  struct stat st {};
  if (::stat(program->c_str(), &st) != 0) return capabilities(provider, "");
  const auto now = std::chrono::steady_clock::now();
  if (entry.path == program->native() && same_identity(entry.identity, st) && now - entry.probed < std::chrono::seconds(60))
    return entry.values;
  Launch launch{*program, {"--version"}, {}, {}};
  std::vector<std::string> removed;
  if (provider == Provider::OpenAi) removed.assign(std::begin(kCodexContextVariables), std::end(kCodexContextVariables));
  launch.environment = child_environment({}, removed);
  auto child = OwnedChild::spawn(launch);
  if (!child) return capabilities(provider, "");
  std::atomic<bool> never{false};
  auto output = pump(provider, std::move(*child), "", never, std::chrono::seconds(2));
  if (!output || !is_valid_utf8(*output)) return capabilities(provider, "");
  // After a failed probe nothing is stored and the next call tries again. Identity and time were
  // both taken before the start, so a program replaced meanwhile no longer matches, and the 60
  // seconds include the probe itself.
  entry.path = program->native();
  entry.identity = st;
  entry.probed = now;
  entry.values = capabilities(provider, *output);
  return entry.values;
}

Json provider_status(Provider provider) {
  const auto program = executable(provider);
  const auto catalogue_of = catalogue(provider);
  Json out = {{"provider", std::string(conversations::provider_name(provider))}, {"installed", program.has_value()}};
  if (program) out["executable"] = lossy_utf8(program->native());
  out["loginCommand"] = login_command(provider);
  out["capabilities"] = installed_capabilities(provider).to_json();
  Json models = Json::array();
  for (const auto& m : catalogue_of.models) models.push_back(m.to_json());
  out["models"] = models;
  out["modelCatalogueNote"] = catalogue_of.note ? Json(*catalogue_of.note) : Json(nullptr);
  return out;
}

Json status(const std::function<Json(Provider)>& inspect) {
  // Each inspection writes only its own slot, so the arrays need no lock; they are read after the
  // inner block, once the threads have ended.
  Json records[4];
  std::exception_ptr failures[4];
  {
    JoinedThreads threads;
    for (std::size_t i = 0; i < 4; ++i) {
      auto look = [&, i] {
        try {
          records[i] = inspect(kProviders[i]);
        } catch (...) {
          // An exception leaving a thread's function would end the whole process, so it is parked
          // here and the other inspections still finish.
          failures[i] = std::current_exception();
        }
      };
      // Without a thread to spare the provider is looked at here, only later.
      if (!threads.start("AI provider status", look)) look();
    }
  }
  // No partial status: the cause goes to the log, the command answers
  // "Inspect AI clients: " with this text.
  bool failed = false;
  for (const auto& failure : failures)
    if (failure) {
      report_escaped_failure("AI provider status", failure);
      failed = true;
    }
  if (failed) throw std::runtime_error("AI client inspection thread panicked");
  Json providers = Json::array();
  for (auto& r : records) providers.push_back(std::move(r));
  return Json{{"providers", providers}, {"supported", true}};
}

}  // namespace velmar::agents
