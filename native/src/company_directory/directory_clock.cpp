/*
 * Supplies the system clocks behind the DirectoryClock interface as one shared instance, and turns
 * a clock's wall reading into unsigned epoch milliseconds, refusing a negative count.
 */
#include "company_directory/directory_clock.hpp"

#include "company/account_error.hpp"

namespace velmar::company_directory {
namespace {

class SystemDirectoryClock final : public DirectoryClock {
 public:
  std::chrono::system_clock::time_point wall() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point monotonic() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::shared_ptr<const DirectoryClock> system_directory_clock() {
  // Built on the first call; C++ runs this initialisation once even when several threads arrive
  // together.
  static const auto clock = std::make_shared<const SystemDirectoryClock>();
  return clock;
}

Result<std::uint64_t, NativeError> now_ms(const DirectoryClock& clock) {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall().time_since_epoch()).count();
  // A signed 64-bit count of milliseconds always fits the unsigned result.
  if (since < 0) return fail(company::sign_in_again());
  return static_cast<std::uint64_t>(since);
}

}  // namespace velmar::company_directory
