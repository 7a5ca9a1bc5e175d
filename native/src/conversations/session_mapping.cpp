// The mapping folder and files: path, take, save.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "conversations/owner_folder.hpp"
#include "conversations/session_context.hpp"
#include "fs/folder_names.hpp"
#include "fs/fs_step.hpp"
#include "fs/write_kit.hpp"
#include "support/json_bounded.hpp"

namespace velmar::conversations {

namespace {

namespace fs = std::filesystem;

// `fd` is what the file operations work through; `path` serves for messages and for the path
// handed to callers.
struct MappingFolder {
  UniqueFd fd;
  fs::path path;
  std::string name;  // the mapping file's name within it
  fs::path file() const { return path / name; }
};

Result<MappingFolder, NativeError> open_mapping_folder(const SessionContext& context, const fs::path& config_directory,
                                                       Provider provider) {
  const fs::path folder = config_directory / kMappingFolder;
  // The config folder itself must already exist; only the mapping folder inside it is created.
  UniqueFd config(::open(config_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!config) return fail(NativeError::io_errno("Create local AI mapping directory", folder, errno));
  // EEXIST is the usual case after the first run. What exists under that name is not accepted yet:
  // the checks below decide on it, whoever created it.
  if (int err = fs_step("Create local AI mapping directory",
                        [&] { return sys_errno([&] { return ::mkdirat(config.get(), kMappingFolder, 0700); }); });
      err != 0 && err != EEXIST)
    return fail(NativeError::io_errno("Create local AI mapping directory", folder, err));
  struct stat st{};
  if (::fstatat(config.get(), kMappingFolder, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(NativeError::io_errno("Inspect local AI mapping directory", folder, errno));
  // Never repaired: a folder others can read may already have leaked.
  if (!S_ISDIR(st.st_mode) || (st.st_mode & 07777) != 0700 || st.st_uid != ::geteuid())
    return fail(NativeError::invalid("Local AI mapping requires an owner-only directory"));
  auto fd = open_subfolder(config.get(), kMappingFolder);
  if (!fd) return fail(NativeError::io_errno("Inspect local AI mapping directory", folder, fd.error()));
  // The provider is part of the name, so one conversation can hold a separate mapping for each
  // provider, such as "<key>-openai.json" beside "<key>-gemini.json".
  return MappingFolder{std::move(*fd), folder, context.mapping_key + "-" + std::string(provider_name(provider)) + ".json"};
}

struct Mapping {
  std::uint64_t version = 0;
  std::string identity;
  std::string provider;
  std::optional<std::string> model;
  std::string session_id;
  std::string history;
  std::optional<std::uint64_t> context_input_tokens;
};

// Exactly the seven keys, none twice, each of its type; anything else is
// not a mapping.
std::optional<Mapping> read_mapping(std::string_view bytes) {
  static const std::set<std::string> kKeys{"version", "identity", "provider", "model",
                                           "session_id", "history", "context_input_tokens"};
  bool repeated = false;
  std::set<std::string> seen;
  auto watch = [&](int d, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    // Depth 1 means the keys of the outermost object. The DOM would keep one of two equal keys
    // without notice, so repeats have to be caught during parsing.
    if (event == nlohmann::json::parse_event_t::key && d == 1 && !seen.insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  auto value = parse_bounded(bytes, watch);
  if (value.is_discarded() || repeated || !value.is_object()) return std::nullopt;
  for (const auto& item : value.items())
    if (!kKeys.contains(item.key())) return std::nullopt;
  auto text = [&](const char* key) { return value.contains(key) && value.at(key).is_string(); };
  // The unsigned test refuses -1 and 1.0 as a version. `model` and `context_input_tokens` are not
  // required here: absent and null both read as none further down.
  if (!value.contains("version") || !value.at("version").is_number_unsigned() || !text("identity") ||
      !text("provider") || !text("session_id") || !text("history"))
    return std::nullopt;
  Mapping m;
  m.version = value.at("version").get<std::uint64_t>();
  m.identity = value.at("identity").get<std::string>();
  m.provider = value.at("provider").get<std::string>();
  m.session_id = value.at("session_id").get<std::string>();
  m.history = value.at("history").get<std::string>();
  if (m.provider != "openai" && m.provider != "anthropic" && m.provider != "gemini" && m.provider != "xai")
    return std::nullopt;
  if (auto it = value.find("model"); it != value.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    m.model = it->get<std::string>();
  }
  if (auto it = value.find("context_input_tokens"); it != value.end() && !it->is_null()) {
    if (!it->is_number_unsigned()) return std::nullopt;
    m.context_input_tokens = it->get<std::uint64_t>();
  }
  return m;
}

Result<std::string, NativeError> write_mapping(const Mapping& m) {
  Json out = Json::object();
  out["version"] = m.version;
  out["identity"] = m.identity;
  out["provider"] = m.provider;
  // None is written as null, which read_mapping turns back into none, so a run without a requested
  // model matches its own mapping later.
  out["model"] = m.model ? Json(*m.model) : Json(nullptr);
  out["session_id"] = m.session_id;
  out["history"] = m.history;
  out["context_input_tokens"] = m.context_input_tokens ? Json(*m.context_input_tokens) : Json(nullptr);
  try {
    return out.dump();
  } catch (const nlohmann::json::exception&) {
    return fail(NativeError::invalid("Invalid AI checkpoint"));  // a model name that is not UTF-8
  }
}

// Room for a new mapping in a full folder: the oldest mapping files
// (by modification time) go, since each serves one run at most anyway and a
// folder that only fills would end native resume for good.
Result<bool, NativeError> make_room(const MappingFolder& folder, const std::vector<std::string>& names) {
  struct Candidate {
    timespec modified;
    std::string name;
  };
  std::vector<Candidate> candidates;
  for (const std::string& name : names) {
    if (!name.ends_with(".json")) continue;
    struct stat st{};
    // Entries that cannot be inspected or are not regular files are passed over, not treated as
    // errors. They still count toward the limit, because `count` starts from all names.
    if (::fstatat(folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    candidates.push_back({st.st_mtim, name});
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec < b.modified.tv_sec;
    if (a.modified.tv_nsec != b.modified.tv_nsec) return a.modified.tv_nsec < b.modified.tv_nsec;
    // The name settles equal times, so the order of eviction does not depend on the order of the
    // listing.
    return a.name < b.name;
  });
  std::size_t count = names.size();
  for (const Candidate& c : candidates) {
    // Stops once one place is free: with 515 names four files go, leaving 511, and the new mapping
    // makes 512.
    if (count < kMaxMappings) break;
    int err = fs_step("Evict local AI mapping",
                      [&] { return sys_errno([&] { return ::unlinkat(folder.fd.get(), c.name.c_str(), 0); }); });
    // A file that is already gone has freed its place as well, so ENOENT counts as a removal.
    if (err != 0 && err != ENOENT) return fail(NativeError::io_errno("Evict local AI mapping", folder.path / c.name, err));
    --count;
  }
  // False when too few entries could be evicted, for example when the folder is full of other
  // files. The save is then skipped without an error.
  return count < kMaxMappings;
}

}  // namespace

Result<fs::path, NativeError> SessionContext::path(const SessionContext& context, const fs::path& config_directory,
                                                   Provider provider) {
  VELMAR_TRY(MappingFolder folder, open_mapping_folder(context, config_directory, provider));
  return folder.file();
}

// A missing, malformed or outdated mapping gives an empty answer, and the run starts fresh. Errors
// are kept for a folder or file that cannot be opened, checked, read or deleted.
Result<std::optional<std::string>, NativeError> SessionContext::take(const SessionContext& context,
                                                                     const fs::path& config_directory, Provider provider,
                                                                     const std::optional<std::string>& model) {
  using Answer = std::optional<std::string>;
  VELMAR_TRY(MappingFolder folder, open_mapping_folder(context, config_directory, provider));
  const fs::path file = folder.file();
  // O_NONBLOCK keeps the open from waiting if the name is a FIFO; the regular file test below then
  // refuses it. A link fails at the open itself.
  UniqueFd fd(::openat(folder.fd.get(), folder.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return Answer();
    return fail(NativeError::io_errno("Read local AI mapping", file, errno));
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail(NativeError::io_errno("Inspect local AI mapping", file, errno));
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxMappingBytes ||
      (st.st_mode & 07777) != 0600 || st.st_uid != ::geteuid())
    return fail(NativeError::invalid("Local AI mapping is not a private bounded file"));
  // The read has its own bound, since the file could grow after its size was checked.
  auto bytes = read_at_most(fd.get(), kMaxMappingBytes + 1);
  if (!bytes) return fail(NativeError::io_errno("Read local AI mapping", file, bytes.error()));
  // Gone before it is judged: a mapping serves one run at most.
  if (int err = fs_step("Invalidate local AI mapping",
                        [&] { return sys_errno([&] { return ::unlinkat(folder.fd.get(), folder.name.c_str(), 0); }); }))
    return fail(NativeError::io_errno("Invalidate local AI mapping", file, err));

  auto mapping = read_mapping(*bytes);
  if (!mapping) return Answer();
  // Leaves out the new user turn and its pending reply, so what remains is the history the last
  // save digested. If that run ended with u1, r1 and this one holds u1, r1, u2, r2, the digest is
  // again over u1, r1. The min keeps the iterator in range for shorter lists.
  const std::vector<Message> earlier(context.messages.begin(),
                                     context.messages.end() - std::min<std::size_t>(2, context.messages.size()));
  const auto digest = history(earlier);
  // Everything must agree, and an unset model matches just an unset one. For openai the token
  // count must be known and below the limit: 63999 resumes, while 64000 or no count starts fresh.
  // `digest` is tested before it is dereferenced.
  const bool fits = mapping->version == 1 && mapping->identity == context.identity &&
                    mapping->provider == provider_name(provider) && mapping->model == model && digest &&
                    *digest == mapping->history && safe_session_id(mapping->session_id) &&
                    (provider != Provider::OpenAi ||
                     (mapping->context_input_tokens && *mapping->context_input_tokens < kOpenAiResumeTokens));
  if (!fits) return Answer();
  return Answer(mapping->session_id);
}

Result<Ok, NativeError> SessionContext::save_with_context_tokens(
    const SessionContext& context, const fs::path& config_directory, Provider provider,
    const std::optional<std::string>& model, std::string_view session_id, std::string_view reply,
    std::optional<std::uint64_t> context_input_tokens) {
  if (!safe_session_id(session_id)) return fail(NativeError::invalid("Provider returned an invalid session identifier"));
  std::vector<Message> settled = context.messages;
  if (!settled.empty()) {
    // The captured messages still end with the pending reply, so the copy gets the final text and
    // status. The digest then describes the conversation as the next run will read it, provided
    // the same reply is saved there.
    settled.back().content = std::string(reply);
    settled.back().attributes["status"] = "completed";
  }
  const auto digest = history(settled);
  // An unsettled earlier message is no failure. Returning before the folder is opened also means
  // that nothing is created or evicted for it.
  if (!digest) return Ok{};
  VELMAR_TRY(MappingFolder folder, open_mapping_folder(context, config_directory, provider));

  auto names = folder_names_at(folder.fd.get());
  if (!names) return fail(NativeError::io_errno("Inspect AI mapping limit", std::nullopt, names.error()));
  struct stat existing{};
  const bool replacing = ::fstatat(folder.fd.get(), folder.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  // Replacing an existing mapping adds no entry, so a full folder evicts others only for a new
  // name.
  if (!replacing && names->size() >= kMaxMappings) {
    VELMAR_TRY(bool room, make_room(folder, *names));
    if (!room) return Ok{};
  }

  VELMAR_TRY(const std::string text, write_mapping(Mapping{1, context.identity, std::string(provider_name(provider)),
                                                            model, std::string(session_id), *digest,
                                                            context_input_tokens}));
  // The order matters: the text is written and synced under a temporary name before it takes the
  // final one, so a reader of the mapping does not meet a half-written file. The lambda gathers
  // the failures of all four steps in one place, where their path is removed.
  auto written = [&]() -> Result<Ok, NativeError> {
    VELMAR_TRY(TempFileGuard temp,
               TempFileGuard::create(folder.fd.get(), folder.path, "ai-mapping", "Create local AI checkpoint"));
    VELMAR_TRY_VOID(write_temporary(temp, text, "Write local AI checkpoint"));
    VELMAR_TRY_VOID(sync_temporary(temp, "Write local AI checkpoint"));
    return publish_temporary(temp, EntryAt{folder.fd.get(), folder.name, folder.file()}, Publish::Replace,
                             "Save local AI checkpoint");
  }();
  if (written) return Ok{};
  // The checkpoint's failures name no path: the mapping's name is a digest
  // and its temporary name is ours, neither means anything to the user.
  NativeError error = written.error();
  error.io_path.reset();
  return fail(std::move(error));
}

}  // namespace velmar::conversations
