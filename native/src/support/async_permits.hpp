#pragma once
// A counting gate for coroutines: at most `count` hold a permit, and the
// rest wait their turn in order without occupying a thread.
#include <boost/asio/awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>

namespace velmar {

class AsyncPermits : public std::enable_shared_from_this<AsyncPermits> {
 public:
  explicit AsyncPermits(int count) : free_(count) {}

  // Released when the returned holder is dropped.
  class Permit {
   public:
    explicit Permit(std::shared_ptr<AsyncPermits> owner) : owner_(std::move(owner)) {}
    Permit(Permit&&) = default;
    Permit& operator=(Permit&&) = delete;
    ~Permit() {
      if (owner_) owner_->release();
    }

   private:
    std::shared_ptr<AsyncPermits> owner_;
  };

  boost::asio::awaitable<Permit> acquire();

 private:
  void release();

  std::mutex lock_;
  int free_;
  struct Waiter;
  std::deque<std::shared_ptr<Waiter>> waiting_;
};

}  // namespace velmar
