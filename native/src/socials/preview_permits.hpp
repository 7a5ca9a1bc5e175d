#pragma once
// A counting gate for preview jobs: at most `count` hold a permit, and the
// rest wait their turn in order without occupying a thread.
#include <boost/asio/awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>

namespace velmar::socials {

class PreviewPermits : public std::enable_shared_from_this<PreviewPermits> {
 public:
  explicit PreviewPermits(int count) : free_(count) {}

  // Released when the returned holder is dropped.
  class Permit {
   public:
    explicit Permit(std::shared_ptr<PreviewPermits> owner) : owner_(std::move(owner)) {}
    Permit(Permit&&) = default;
    Permit& operator=(Permit&&) = delete;
    ~Permit() {
      if (owner_) owner_->release();
    }

   private:
    std::shared_ptr<PreviewPermits> owner_;
  };

  boost::asio::awaitable<Permit> acquire();

 private:
  void release();

  std::mutex lock_;
  int free_;
  struct Waiter;
  std::deque<std::shared_ptr<Waiter>> waiting_;
};

}  // namespace velmar::socials
