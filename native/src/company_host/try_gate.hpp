#pragma once
// A count of permits that is only ever tried, never waited for: a permit is
// given back when its holder lets it go, from any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::company_host {

class TryGate {
 public:
  class Permit {
   public:
    Permit(Permit&&) = default;
    // Assigning over a held permit would drop it without giving it back.
    Permit& operator=(Permit&&) = delete;
    ~Permit() {
      if (gate_) gate_->give();
    }

   private:
    friend class TryGate;
    explicit Permit(std::shared_ptr<TryGate> gate) : gate_(std::move(gate)) {}
    std::shared_ptr<TryGate> gate_;
  };

  // `operation` names the work in the busy error.
  static std::shared_ptr<TryGate> create(int permits, std::string operation);

  // A permit, or busy naming the operation when none is free.
  static Result<Permit, NativeError> try_take(const std::shared_ptr<TryGate>& gate);

 private:
  TryGate(int permits, std::string operation) : free_(permits), operation_(std::move(operation)) {}
  void give();

  std::mutex lock_;
  int free_;
  std::string operation_;
};

}  // namespace velmar::company_host
