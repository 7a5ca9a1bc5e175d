#pragma once
// The threads that match one search's batches. They are started once and
// kept for the whole search: starting and ending threads for every batch of
// small notes cost more than matching them. A batch is started and later
// collected, so the walk fills the next batch while this one is matched;
// the collecting thread helps with what is left of it.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "search/markdown_walk.hpp"
#include "support/start_thread.hpp"

namespace velmar::search {

class BatchPool {
 public:
  BatchPool(const std::atomic<bool>& cancel, const FileMatcher& match);
  // Waits for a batch still being matched, then ends the threads.
  ~BatchPool();
  BatchPool(const BatchPool&) = delete;
  BatchPool& operator=(const BatchPool&) = delete;

  // Starts matching `batch`, which the caller keeps unchanged until it is
  // collected. One batch at a time.
  void start(const std::vector<FoundFile>& batch);
  // The outcomes of the started batch in batch order; `cancelled` when the
  // search was cancelled before every file was matched. A matcher that
  // threw on any thread throws here.
  Result<std::vector<FileMatch>, NativeError> collect();

 private:
  void work(std::size_t index);
  void drain() noexcept;
  void wait_idle();

  const std::atomic<bool>& cancel_;
  const FileMatcher& match_;
  const std::vector<FoundFile>* batch_ = nullptr;
  std::vector<std::optional<FileMatch>> outcomes_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::uint64_t generation_ = 0;  // one per started batch
  std::size_t helpers_ = 0;       // threads that take part in this batch
  std::size_t busy_ = 0;          // of those, still matching
  bool stopping_ = false;
  std::exception_ptr crash_;

  // Told to stop and joined by the destructor, before the state above goes.
  JoinedThreads threads_;
  std::size_t started_ = 0;
  bool refused_ = false;  // the system refused a thread; no more are asked for
};

}  // namespace velmar::search
