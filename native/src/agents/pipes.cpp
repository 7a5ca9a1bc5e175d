/*
 * Moves bytes between the run and its child process through three polling loops. feed writes the
 * input, collect gathers output up to a limit, and collect_diagnostics keeps only the newest
 * bytes. They share the child_exited flag, which is set elsewhere, and they need descriptors
 * prepared by make_nonblocking: a blocking call would keep them from seeing the flag.
 */
#include "agents/pipes.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace velmar::agents {

namespace {

constexpr auto kIdle = std::chrono::milliseconds(10);

std::string error_text(int err) { return std::strerror(err); }

}  // namespace

int make_nonblocking(int fd) {
  // The current flags are read first because F_SETFL replaces the whole set.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  return 0;
}

// The mask belongs to one thread, so a thread that calls feed must set it itself or inherit it.
void block_sigpipe_on_this_thread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Result<Ok, std::string> feed(int fd, std::string_view bytes, const std::atomic<bool>& child_exited) {
  while (!bytes.empty()) {
    if (child_exited.load()) return fail(std::string("CLI ended before the complete conversation was sent"));
    const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kWriteChunk));
    if (n > 0) {
      // A write may take only part of the chunk; the rest goes out on the next pass.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0) {
      return fail(std::string("failed to write whole buffer"));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      std::this_thread::sleep_for(kIdle);
    } else if (errno != EINTR) {
      return fail(error_text(errno));
    }
  }
  return Ok{};
}

Result<std::string, std::string> collect(int fd, std::size_t limit, const std::atomic<bool>& child_exited,
                                         std::atomic<bool>& overflow) {
  std::string out;
  char buf[kReadChunk];
  for (;;) {
    if (child_exited.load() && overflow.load()) return out;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // A chunk that would pass the limit is dropped whole: with a limit of 20000 and 16384 bytes
      // held, 5000 more are discarded. Reading goes on so that the child does not block on a full
      // pipe. The call still succeeds, so the caller must check overflow.
      if (out.size() + static_cast<std::size_t>(n) > limit) overflow = true;
      else out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return out;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // An empty pipe ends the loop only after the child has exited. Waiting for end of file could
      // last as long as a grandchild holds the write end.
      if (child_exited.load()) return out;
      std::this_thread::sleep_for(kIdle);
    } else if (errno != EINTR) {
      return fail(error_text(errno));
    }
  }
}

Result<std::string, std::string> collect_diagnostics(int fd, std::size_t keep, const std::atomic<bool>& child_exited) {
  std::string tail;
  if (keep == 0 && child_exited.load()) return tail;
  std::size_t after_exit = 0;
  char buf[kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      tail.append(buf, static_cast<std::size_t>(n));
      // Cuts from the front by bytes, so the tail may begin inside a UTF-8 character.
      if (tail.size() > keep) tail.erase(0, tail.size() - keep);
      // A grandchild holding the pipe open may add at most `keep` more bytes.
      if (child_exited.load()) {
        after_exit += static_cast<std::size_t>(n);
        if (after_exit >= keep) return tail;
      }
    } else if (n == 0) {
      return tail;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (child_exited.load()) return tail;
      std::this_thread::sleep_for(kIdle);
    } else if (errno != EINTR) {
      return fail(error_text(errno));
    }
  }
}

}  // namespace velmar::agents
