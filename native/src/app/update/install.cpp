#include "app/update/install.hpp"

#include "app/update/check.hpp"
#include "app/update/install_location.hpp"
#include "app/update/swap_in.hpp"
#include "app/update/updater.hpp"
#include "app/update/version.hpp"
#include "support/platform_words.hpp"

namespace velmar::update {
namespace {

// The installation steps; the version that was installed, or the message.
boost::asio::awaitable<Result<Version, std::string>> install_inner(catalogue::CommandContext& ctx,
                                                                   const UpdateState& state,
                                                                   const std::string& requested) {
  auto settings = config(state);
  if (!settings) co_return fail(std::string("This build has no update key."));
  auto manifest = co_await fetch(*settings);
  if (!manifest) co_return fail(std::move(manifest).error());

  auto offered = parse_version(manifest->version);
  if (!offered) co_return fail(std::move(offered).error());
  if (!(*offered > running_version()))
    co_return fail(offered->text() + " isn't newer than this version (" + running_version().text() + ").");
  auto wanted = parse_version(requested);
  if (!wanted) co_return fail(std::move(wanted).error());
  if (*wanted != *offered) co_return fail(std::string("The update changed since you looked. Check again."));

  auto updater = Updater::build(*settings);
  if (!updater) co_return fail(std::move(updater).error());
  auto release = co_await updater->check();
  if (!release) co_return fail("Update check failed: " + release.error());
  if (!*release) co_return fail(std::string("No update found."));

  auto entry = manifest->platforms.find(std::string(kTarget));
  if (entry == manifest->platforms.end())
    co_return fail("This update has no build for " + platform_words::kThisComputer + " (" + std::string(kTarget) + ").");
  // The facility read the feed a second time; it must have seen exactly
  // what was verified, or an unverified change could slip through.
  const Release& found = **release;
  auto found_version = parse_version(found.version);
  if (!found_version) co_return fail(std::move(found_version).error());
  if (*found_version != *offered || found.url != entry->second.url || found.signature != entry->second.signature)
    co_return fail(std::string("The update server answered differently the second time. Not installing."));

  auto archive = co_await updater->download(found);
  if (!archive) co_return fail("The update wasn't installed: " + archive.error());
  auto where = install_location(state);
  if (!where) co_return fail("The update wasn't installed: " + where.error());
  // The optional only makes the result default-constructible for the pool.
  auto swapped = *co_await Runtime::on_blocking_pool(
      ctx.runtime().blocking_pool(), [&] { return std::optional<Result<Ok, std::string>>(swap_in(*where, *archive)); });
  if (!swapped) co_return fail("The update wasn't installed: " + swapped.error());
  co_return std::move(*offered);
}

// Clears the installing flag however the installation ends.
struct InstallingGuard {
  UpdateState& state;
  ~InstallingGuard() { state.end_installing(); }
};

}  // namespace

boost::asio::awaitable<Result<Ok, std::string>> install(catalogue::CommandContext& ctx, std::string version) {
  auto state = state_of(ctx);
  if (state->installed()) {
    // Success only for the version already installed: another version is
    // not what the page would then believe it had installed.
    auto wanted = parse_version(version);
    if (wanted && *wanted == state->installed_version()) co_return Ok{};
    co_return fail(std::string("An update is already installed; restart Velmar to finish it."));
  }
  if (!state->begin_installing()) co_return fail(std::string("The update is already installing."));
  InstallingGuard guard{*state};
  auto installed = co_await install_inner(ctx, *state, version);
  if (!installed) co_return fail(std::move(installed).error());
  state->mark_installed(std::move(installed).value());
  co_return Ok{};
}

}  // namespace velmar::update
