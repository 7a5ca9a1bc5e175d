/*
 * Counts held bytes against a limit and makes takers wait in ticket order. A taker draws its
 * ticket under the mutex and sleeps until that ticket is served and its share fits; a share given
 * back lowers the count and wakes the sleepers. They all sleep on one condition variable, so each
 * wake-up goes to all of them and the ticket decides who proceeds.
 */
#include "support/byte_budget.hpp"

#include <algorithm>
#include <utility>

namespace velmar {

ByteBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

ByteBudget::Share& ByteBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    give_back();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void ByteBudget::Share::grow(std::uint64_t more) {
  if (!budget_ || more == 0) return;
  budget_->add(static_cast<std::size_t>(more));
  bytes_ += static_cast<std::size_t>(more);
}

void ByteBudget::Share::give_back() {
  // Both fields are emptied before the budget is called, so a second call or the destructor gives
  // nothing back twice.
  if (budget_) std::exchange(budget_, nullptr)->give_back(std::exchange(bytes_, 0));
}

ByteBudget::Share ByteBudget::take(std::uint64_t bytes) {
  // With a limit of 100, a request for 250 becomes 100; uncapped, it could never fit and would
  // block everyone behind it.
  const std::size_t share = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, limit_));
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  // Room alone is not enough: with 60 of 100 held, a taker of 10 waits behind an earlier taker of
  // 50.
  const auto may = [&] { return serving_ == ticket && held_ + share <= limit_; };
  if (!may()) {
    ++waiting_;
    turn_.wait(lock, may);
    --waiting_;
  }
  ++serving_;
  held_ += share;
  peak_ = std::max(peak_, held_);
  // The next in turn may fit in what is left.
  const bool wake = waiting_ > 0;
  lock.unlock();
  if (wake) turn_.notify_all();
  return Share(this, share);
}

void ByteBudget::add(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  held_ += bytes;
  peak_ = std::max(peak_, held_);
}

void ByteBudget::give_back(std::size_t bytes) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
    wake = waiting_ > 0;
  }
  if (wake) turn_.notify_all();
}

std::size_t ByteBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t ByteBudget::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

std::size_t ByteBudget::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

ByteBudget& note_read_budget() {
  // Four notes of the largest size side by side, as many as the batch
  // readers held before any budget; sixteen readers of notes up to 16 MiB
  // never wait.
  static ByteBudget budget(std::size_t{256} << 20);
  return budget;
}

}  // namespace velmar
