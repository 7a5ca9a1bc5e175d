/*
 * Brings up a listening socket with its descriptor file and serves its connections.
 * Server::start_at prepares the folders, takes the lock, clears an old socket, binds, publishes
 * the descriptor and only then starts the listener thread. listen_loop filters each connection by
 * user, by run and by the connection limit, and hands it to a detached worker. Listener and
 * workers share the shutdown flag and the connection count through ListenerShared, and the
 * destructor sets that flag.
 */
#include "automation/socket_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "automation/connection.hpp"
#include "fs/write_kit.hpp"
#include "support/json_dump.hpp"
#include "support/start_thread.hpp"
#include "support/thread_name.hpp"
#include "support/utf8.hpp"

namespace velmar::automation {

namespace fs = std::filesystem;

namespace {

// Returns the descriptor that holds the lock, so the endpoint stays claimed for as long as the
// caller keeps it open.
Result<UniqueFd, NativeError> take_lock(const fs::path& dir) {
  const fs::path path = dir / "bridge.lock";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) return fail(NativeError::io_errno("Open MCP lock", path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(NativeError::io_errno("Inspect MCP lock", path, errno));
  // Checks the file actually opened, through fstat, so swapping the path afterwards changes
  // nothing; O_NOFOLLOW already refused a symbolic link.
  if (!is_owner_only(st, S_IFREG, 0600)) return fail(NativeError::invalid("MCP lock must be an owner-only regular file"));
  // LOCK_NB reports a second server as busy at once instead of waiting for the first to end.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail(NativeError::busy("This MCP endpoint"));
    return fail(NativeError::io_errno("Open MCP lock", path, errno));
  }
  return fd;
}

// A socket file left by an earlier run of this user is replaced; anything
// else at the path is someone else's and is left alone.
Result<Ok, NativeError> clear_stale_socket(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Ok{};
    return fail(NativeError::io_errno("Inspect MCP socket", path, errno));
  }
  if (!is_owner_only(st, S_IFSOCK, 0600))
    return fail(NativeError::invalid("Refusing to replace an unsafe MCP socket path"));
  if (::unlink(path.c_str()) != 0) return fail(NativeError::io_errno("Remove stale MCP socket", path, errno));
  return Ok{};
}

// Only inspects: an acceptable old descriptor stays until the rename in publish_descriptor
// replaces it, so the name doesn't vanish in between.
Result<Ok, NativeError> check_old_descriptor(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Ok{};
    return fail(NativeError::io_errno("Inspect MCP descriptor", path, errno));
  }
  if (!is_owner_only(st, S_IFREG, 0600))
    return fail(NativeError::invalid("Refusing to replace an unsafe MCP descriptor"));
  return Ok{};
}

Result<UniqueFd, NativeError> bind_listener(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path)
    return fail(NativeError::io_errno("Bind MCP socket", path, ENAMETOOLONG));
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail(NativeError::io_errno("Bind MCP socket", path, errno));
  // Bound with the process's own mask: the mask is shared by every thread,
  // and changing it here would give a folder made meanwhile the wrong mode.
  // The socket's folder is private to this user, so nobody else can reach
  // the socket before the caller narrows it to 0600.
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), 64) != 0)
    return fail(NativeError::io_errno("Bind MCP socket", path, errno));
  return fd;
}

// Writes a temporary file in the same folder and renames it over the target, so a reader finds
// either the old descriptor or the complete new one.
Result<OwnedFile, NativeError> publish_descriptor(const fs::path& path, const fs::path& socket) {
  const fs::path dir = path.parent_path();
  const fs::path temp =
      dir / (".desktop-" + std::to_string(::getpid()) + "-" + std::to_string(next_request_number()) + ".tmp");
  // O_EXCL refuses a name that already exists, so the file written is always newly created.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail(NativeError::io_errno("Create MCP descriptor", temp, errno));
  VELMAR_TRY(OwnedFile temp_file, OwnedFile::record(temp));
  const std::string text =
      lossy_dump(Json{{"pid", ::getpid()}, {"protocolVersion", 1}, {"socketPath", socket.string()}});
  std::string_view rest = text;
  // write may take only part of the text, and an interrupted call is simply repeated.
  while (!rest.empty()) {
    const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(NativeError::io_errno("Write MCP descriptor", temp, errno));
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Flushed before the rename, so that after a crash the published name doesn't stand for contents
  // that never reached the disk.
  if (::fsync(fd.get()) != 0) return fail(NativeError::io_errno("Write MCP descriptor", temp, errno));
  if (::rename(temp.c_str(), path.c_str()) != 0)
    return fail(NativeError::io_errno("Publish MCP descriptor", path, errno));
  // The temporary name is gone after the rename, so its record is let go and the final path is
  // recorded in its place.
  temp_file.release();
  VELMAR_TRY(OwnedFile published, OwnedFile::record(path));
  sync_directory_after_commit(dir, "Publish MCP descriptor");
  return published;
}

// What the listener and its workers use. Each worker gets its own copy, and the shared pointers
// keep the flag and the count alive for workers that outlast the Server. `run` is null when the
// endpoint isn't tied to one run.
struct ListenerShared {
  std::shared_ptr<PagePort> page;
  SharedRegistry registry;
  std::shared_ptr<RunContext> run;
  ServerLimits limits;
  std::shared_ptr<std::atomic<bool>> shutdown;
  std::shared_ptr<std::atomic<int>> connections = std::make_shared<std::atomic<int>>(0);
};

bool serves_run_peer(const RunContext& run, pid_t pid) {
  // The identity is copied out first, so the /proc reads in descends_from happen outside the
  // `with` callback. An empty identity matches no process.
  const auto agent = run.agent->with([](const std::string& a) { return a; });
  return agent && descends_from(pid, *agent);
}

// Owns the listening descriptor and runs until shutdown is set or poll or accept fails in a way
// not listed as passing. Every `continue` after the accept closes the connection through UniqueFd.
void listen_loop(UniqueFd listener, ListenerShared shared) {
  name_this_thread("velmar-mcp-listener");
  while (!shared.shutdown->load()) {
    pollfd p{listener.get(), POLLIN, 0};
    // The poll wakes at least every 25 ms, so a stop is noticed that fast.
    const int ready = ::poll(&p, 1, 25);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    // The listener is non-blocking, so if a client leaves between poll and accept, this returns an
    // error instead of blocking past a shutdown.
    UniqueFd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Only this user's own processes are served; others get nothing at all.
    auto peer = peer_credentials(conn.get());
    if (!peer || peer->uid != ::geteuid()) continue;
    // A run's own endpoint serves only the agent the run started and what
    // that agent started, not any other program of the same user.
    if (shared.run && !serves_run_peer(*shared.run, peer->pid)) continue;
    if (set_blocking(conn.get(), true)) continue;
    // Takes a place first and gives it back if there was none. fetch_add returns the earlier
    // count, so with a limit of 8, earlier counts 0 to 7 are admitted and 8 is turned away.
    if (shared.connections->fetch_add(1) >= kMaxConnections) {
      shared.connections->fetch_sub(1);
      continue;
    }
    // The count is given back however the connection ends.
    auto worker = start_detached("MCP request worker", [conn = std::move(conn), peer = *peer, shared]() mutable {
      // Declared before the handler is called, so its destructor runs on return and on an
      // exception alike. The reference stays valid because the lambda holds its own copy of
      // `shared`.
      struct GiveBack {
        std::atomic<int>& count;
        ~GiveBack() { count.fetch_sub(1); }
      } give_back{*shared.connections};
      name_this_thread("velmar-mcp-request");
      handle_connection(conn.get(), peer, Connection{shared.page, shared.registry, shared.run, shared.limits,
                                                     shared.shutdown});
    });
    if (!worker) {
      std::fprintf(stderr, "MCP request worker could not start: %s\n", worker.error().message.c_str());
      // The worker body never ran, so its GiveBack doesn't exist and the place is returned here.
      shared.connections->fetch_sub(1);
    }
  }
}

}  // namespace

// The order matters: the lock comes before anything in the folder is removed or bound, and the
// descriptor after the socket can take connections. Every early return destroys the partly built
// Server, whose destructor copes with a listener thread that was never started.
Result<std::unique_ptr<Server>, NativeError> Server::start_at(std::shared_ptr<PagePort> page, SharedRegistry registry,
                                                             const fs::path& descriptor_path,
                                                             const fs::path& socket_path,
                                                             std::shared_ptr<RunContext> run, ServerLimits limits) {
  if (!socket_path.has_parent_path()) return fail(NativeError::invalid("Missing MCP socket directory"));
  // The descriptor names the socket as JSON text; a path it could only
  // write with U+FFFD would send clients to another path.
  if (!is_valid_utf8(socket_path.native())) return fail(NativeError::invalid("MCP socket path must be valid UTF-8"));
  VELMAR_TRY_VOID(private_directory(socket_path.parent_path()));
  if (!descriptor_path.has_parent_path()) return fail(NativeError::invalid("Missing MCP descriptor directory"));
  VELMAR_TRY_VOID(private_directory(descriptor_path.parent_path()));
  std::unique_ptr<Server> server(new Server());
  VELMAR_TRY(server->lock_, take_lock(socket_path.parent_path()));
  VELMAR_TRY_VOID(clear_stale_socket(socket_path));
  VELMAR_TRY_VOID(check_old_descriptor(descriptor_path));
  VELMAR_TRY(UniqueFd listener, bind_listener(socket_path));
  // Recorded straight after the bind, so the Server already holds the socket file if a later step
  // fails.
  VELMAR_TRY(server->socket_, OwnedFile::record(socket_path));
  // bind creates the file with the process mask applied, for instance 0755 under mask 022, while
  // check_endpoint in the client insists on 0600.
  if (::chmod(socket_path.c_str(), 0600) != 0)
    return fail(NativeError::io_errno("Secure MCP socket", socket_path, errno));
  if (auto ec = set_blocking(listener.get(), false))
    return fail(NativeError::io_errno("Configure MCP socket", socket_path, ec.value()));
  // The socket is already listening, so a client that reads the descriptor before the thread runs
  // waits in the backlog.
  VELMAR_TRY(server->descriptor_, publish_descriptor(descriptor_path, socket_path));
  // The flag is copied as a shared pointer, so setting it in the destructor reaches the loop and
  // the workers.
  ListenerShared shared{std::move(page), std::move(registry), std::move(run), limits, server->shutdown_};
  VELMAR_TRY(server->listener_,
             start_thread("MCP listener", [listener = std::move(listener), shared = std::move(shared)]() mutable {
               listen_loop(std::move(listener), std::move(shared));
             }));
  return server;
}

// Waits for the listener alone. Detached workers may still be running and learn of the stop
// through the shared flag. The members holding the socket, descriptor and lock are destroyed after
// this body, once no new connection can be accepted.
Server::~Server() {
  shutdown_->store(true);
  if (listener_.joinable()) listener_.join();
}

}  // namespace velmar::automation
