/*
 * Answers the icon command by taking a slot, then authorising the path and calling the bridge
 * inside a pool task. The atomic counter in the shared `AppIconService` is what limits the work; a
 * request over the limit is refused, not queued.
 */
#include "services/app_icons/app_icon_commands.hpp"

#include "fs/authorize.hpp"
#include "fs/legacy_pool_task.hpp"
#include "services/app_icons/app_icon_bridge.hpp"

namespace velmar::services {
namespace {

// A slot of the limiter, given back when the blocking work ends or is
// dropped unrun.
class IconSlot {
 public:
  static std::optional<IconSlot> take(std::shared_ptr<AppIconService> service) {
    // A failed exchange reloads `seen`, so the limit is tested again before each retry. With 1 in
    // flight, two racing callers both try to go from 1 to 2; the loser then sees 2 and gets
    // nothing.
    unsigned seen = service->in_flight.load();
    do {
      if (seen >= AppIconService::kMaxInFlight) return std::nullopt;
    } while (!service->in_flight.compare_exchange_weak(seen, seen + 1));
    return IconSlot(std::move(service));
  }
  // Moving empties the source's `service_`, so only the final holder's destructor lowers the
  // count.
  IconSlot(IconSlot&&) noexcept = default;
  IconSlot(const IconSlot&) = delete;
  ~IconSlot() {
    if (service_) service_->in_flight.fetch_sub(1);
  }

 private:
  explicit IconSlot(std::shared_ptr<AppIconService> service) : service_(std::move(service)) {}
  std::shared_ptr<AppIconService> service_;
};

boost::asio::awaitable<catalogue::Answer> get_app_icon(catalogue::CommandContext& ctx, catalogue::CommandArgs args) {
  auto service = ctx.states().try_get<AppIconService>();
  if (!service) co_return catalogue::answer_error_text(legacy_error(NativeError::unsupported("get_app_icon is not available in this build")));
  auto slot = IconSlot::take(service);
  if (!slot) co_return catalogue::answer_error_text(legacy_error(NativeError::busy("Application icon extraction")));
  const std::filesystem::path requested(args.text("path"));
  StateRegistry& states = ctx.states();
  // The slot is move-only; sharing it lets the closure be copied. It is given back once this frame
  // and every copy of the closure have let go.
  auto held = std::make_shared<IconSlot>(std::move(*slot));
  // `states` is captured by reference, so the registry must outlive the task.
  auto draw = [&states, requested, service, held]() -> catalogue::Answer {
    auto path = authorize_existing_for_roles(states, requested, kLocalResourceRoles);
    if (!path) return catalogue::answer_error_text(legacy_error(path.error()));
    auto icon = app_icon_bridge::get(service->entries, path->path);
    if (!icon) return catalogue::answer_error_text(legacy_error(icon.error()));
    return Json(std::move(*icon));
  };
  std::string failure_prefix = "Icon task failed: ";
  co_return co_await run_legacy_pool_task(ctx, std::move(failure_prefix), std::move(draw));
}

}  // namespace

void register_app_icon_handlers(catalogue::HandlerTable& table) {
  table.task(catalogue::CommandId::get_app_icon, get_app_icon);
}

}  // namespace velmar::services
