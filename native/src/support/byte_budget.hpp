#pragma once
// Bytes that readers may hold at once. A reader takes a share as large as
// what it is about to hold, grows it with anything more it finds, and gives
// it back when done, so many threads reading whole files never hold more
// than the budget between them, but for what was found past it. Shares
// are served in the order asked, so a large one is not passed over for
// ever; one larger than the whole budget takes all of it and waits until
// nothing else is held.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace velmar {

class ByteBudget {
 public:
  explicit ByteBudget(std::size_t limit) : limit_(limit) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  // Held bytes, given back when dropped, however its holder leaves.
  class Share {
   public:
    Share() = default;
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    ~Share() { give_back(); }
    std::size_t bytes() const { return bytes_; }
    // `more` bytes found beyond what was taken, held at once: a holder
    // never waits, so the budget may be passed until this share is given
    // back, and later takers wait for it.
    void grow(std::uint64_t more);
    void give_back();

   private:
    friend class ByteBudget;
    Share(ByteBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    ByteBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
  };

  // Waits until the shares asked before it are served and there is room;
  // every share given back wakes it. A holder must not wait for another
  // share or for a waiter's work while it holds one.
  Share take(std::uint64_t bytes);

  std::size_t limit() const { return limit_; }
  std::size_t held() const;
  // The most held at once since made.
  std::size_t peak() const;
  // Takers waiting for their turn or for room.
  std::size_t waiting() const;

 private:
  void add(std::size_t bytes);
  void give_back(std::size_t bytes);

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
  std::size_t waiting_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

// The budget the batch readers of whole notes share across the process.
ByteBudget& note_read_budget();

}  // namespace velmar
