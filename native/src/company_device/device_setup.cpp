/*
 * Runs chat device setup one request at a time: prepare selects a device for a company, verify
 * raises that selection to verified after a card comparison, and status and the document receipts
 * read the result. begin admits a request and hands out an Operation, which watches the awaited
 * stages and is tested again before the result is stored. The selection, generation, running
 * request, remembered cancels and services share one state_, reached through state_.with; an empty
 * result from it is reported as sign-in-again. store publishes the finished selection and marks
 * the operation done. An Operation destroyed without that mark clears the selection and
 * invalidates the host, so a failed stage leaves nothing half selected.
 */
#include "company_device/device_setup.hpp"

#include <algorithm>

#include "company/account_error.hpp"
#include "company/company_records.hpp"
#include "company/uuid_forms.hpp"
#include "company_host/company_job.hpp"
#include "support/coroutine_frames.hpp"

namespace velmar::company_device {
namespace {

namespace asio = boost::asio;
using company::sign_in_again;

// A lease with no lifetime counts as ended. Expiry by the clock is a separate question, which
// callers that need it ask through is_expired_at.
bool lifetime_ended(const cloud::TokenLease& lease) {
  return !lease.lifetime() || lease.lifetime()->invalidated();
}

// The company as the company records read it.
Result<company::CompanySelection, NativeError> selection_of(const trust::Uuid& company) {
  // Goes through the text form because parse takes text, and parse may refuse it, so callers must
  // handle the error.
  return company::CompanySelection::parse(company::uuid_text(company));
}

// The session pair of `lease` still holds, for the comparison's checks.
PairCheck pair_check_for(Lease lease, LoadCredential load_credential, std::shared_ptr<const DirectoryClock> clock) {
  // The lambda keeps its own copies and hands them to check_pair on each call, so it can be called
  // repeatedly. check_pair takes its arguments by value, so the awaitable does not depend on the
  // closure staying alive. The device passed in is not used.
  return [lease = std::move(lease), load_credential = std::move(load_credential),
          clock = std::move(clock)](SharedDevice) { return check_pair(lease, load_credential, clock); };
}

// Selects `company` in the host with `keys`, attaching the lease's account
// first when `attach`; the job is watched by `operation`.
asio::awaitable<Result<Ok, NativeError>> select_in_host(const Operation& operation, const Services& services,
                                                        const trust::Uuid& company, const CompanyKeys& keys,
                                                        bool attach, const Lease& lease,
                                                        const LoadCredential& load_credential,
                                                        const CallerCheck& check) {
  // The parameters are references held across the co_await below, so the operation, services, keys
  // and lease must outlive this coroutine. Both callers await it inside the scope that owns them.
  if (attach) {
    if (auto attached = services.host->attach_verified_account(lease); !attached)
      co_return fail(std::move(attached).error());
  }
  auto parsed = selection_of(company);
  if (!parsed) co_return fail(std::move(parsed).error());
  auto job = services.host->select(company, keys, load_credential);
  if (!job) co_return fail(std::move(job).error());
  auto selecting = company_host::CompanyJob::wait(std::move(job).value());
  // Waiting through the operation lets a cancel or an ended lease stop the host's selection, not
  // just the stages before it.
  auto selected = co_await operation.wait(check, lease, std::move(selecting));
  if (!selected) co_return fail(std::move(selected).error());
  co_return Ok{};
}

}  // namespace

Json DeviceDisplay::to_json() const {
  Json out = Json::object();
  out["companyId"] = company::uuid_text(company);
  out["deviceId"] = company::uuid_text(device);
  out["card"] = card;
  out["verified"] = verified;
  return out;
}

// No display becomes JSON null, not an empty object, so a reader can tell "no device selected"
// from a device.
Json device_json(const std::optional<DeviceDisplay>& display) { return display ? display->to_json() : Json(nullptr); }

// The returned builder owns the pools, clocks and keys and copies them on each call, so it can run
// more than once. The custody's key_operation is left out and takes its default. The client is
// moved only in the final step, after the custody and the host have been given it.
BuildServices standard_services(JobPools pools, company_host::HostClocks clocks, trust::DeviceKeys keys) {
  return [pools = std::move(pools), clocks = std::move(clocks), keys = std::move(keys)](Client client) {
    auto custody = CompanyDeviceCustody::make({fetch_with(client), keys, pools});
    auto verifier = CompanyDeviceVerifier::make({&trust::TrustStore::open_native, std::nullopt, pools});
    auto host = company_host::CompanyHost::create(client, {pools.tasks, pools.blocking}, clocks);
    return std::make_shared<const Services>(Services{std::move(client), std::move(custody), std::move(verifier),
                                                     std::move(host)});
  };
}

// Moving empties the source's setup_, so the source's destructor skips drop and only the
// destination ends the request.
Operation::Operation(Operation&& other) noexcept
    : setup_(std::move(other.setup_)),
      flag_(std::move(other.flag_)),
      request_(other.request_),
      generation_(other.generation_),
      done_(other.done_) {}

// Runs after success as well as failure: drop frees the slot for the next request in both cases,
// and done_ decides whether the selection survives.
Operation::~Operation() {
  if (setup_) setup_->drop(*this);
}

// Passes only while this request is still the current one, in the generation it began in. For
// example, an operation begun at generation 4 fails here once invalidate has moved the state to 5,
// even if its lease is still good.
Result<Ok, NativeError> Operation::check(const CallerCheck& caller, const cloud::TokenLease& lease) const {
  if (flag_->load()) return fail(sign_in_again());
  if (lease.is_expired_at(setup_->parts_.clock->wall()) || lifetime_ended(lease)) return fail(sign_in_again());
  // The caller's check runs before state_ is entered here, whereas store runs it inside; an empty
  // check is skipped.
  if (caller) VELMAR_TRY_VOID(caller());
  auto standing = setup_->state_.with([&](DeviceSetup::State& state) {
    return state.generation == generation_ && state.current && state.current->request == request_;
  });
  if (!standing || !*standing) return fail(sign_in_again());
  return Ok{};
}

// begin calls shared_from_this, so the object must be owned by a shared_ptr from the start.
std::shared_ptr<DeviceSetup> DeviceSetup::make(Parts parts) {
  return std::shared_ptr<DeviceSetup>(new DeviceSetup(std::move(parts)));
}

// The test and the build happen in one state_.with call, so the services are shared by later
// requests. A builder that returns null is reported as sign-in-again, and the next call tries to
// build again.
Result<std::shared_ptr<const Services>, NativeError> DeviceSetup::services(Client client) {
  auto built = state_.with([&](State& state) {
    // Built once; a later client is ignored.
    if (!state.services) state.services = parts_.build(std::move(client));
    return state.services;
  });
  if (!built || !*built) return fail(sign_in_again());
  return std::move(*built);
}

// Refuses a request that was cancelled ahead of time, and answers busy while another operation is
// current. The cancelled test comes first, so a cancelled request gets the sign-in-again error
// even when the slot is taken.
Result<Operation, NativeError> DeviceSetup::begin(const trust::Uuid& request) {
  const auto now = parts_.clock->monotonic();
  auto begun = state_.with([&](State& state) -> Result<std::pair<std::shared_ptr<std::atomic<bool>>, std::uint64_t>, NativeError> {
    // An entry lapses at its exact end time. A matching entry is not used up by the refusal, so
    // repeating begin with the same id keeps failing until the entry lapses or is pushed out.
    std::erase_if(state.cancelled, [&](const auto& entry) { return entry.second <= now; });
    if (std::any_of(state.cancelled.begin(), state.cancelled.end(),
                    [&](const auto& entry) { return entry.first == request; }))
      return fail(sign_in_again());
    if (state.current) return fail(NativeError::busy("Chat device setup"));
    auto flag = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared with the Operation, which lets cancel and invalidate reach work already
    // running. The generation is read in the same step, so a later invalidate cannot go unnoticed.
    state.current = Current{flag, request};
    return std::pair(std::move(flag), state.generation);
  });
  if (!begun) return fail(sign_in_again());
  if (!*begun) return fail(std::move(*begun).error());
  auto [flag, generation] = std::move(*begun).value();
  return Operation(shared_from_this(), std::move(flag), request, generation);
}

void DeviceSetup::cancel(const trust::Uuid& request) {
  const auto until = parts_.clock->monotonic() + kCancelMemory;
  state_.with([&](State& state) {
    if (state.current && state.current->request == request) {
      // Only raises the flag. The slot stays taken until the Operation is destroyed, so a new
      // begin still gets busy while the cancelled work winds down.
      state.current->flag->store(true);
      return true;
    }
    // Remembered, so that a cancel ahead of its request's begin still stops it.
    if (state.cancelled.size() >= kRememberedCancels) state.cancelled.pop_front();
    // When the list is full the oldest entry has just been dropped, so a cancel can be forgotten
    // before its time. The same request may be listed twice; begin scans the whole list, so the
    // later end time counts.
    state.cancelled.emplace_back(request, until);
    return true;
  });
}

// Ends everything tied to the current session but keeps the built services, which the next request
// reuses.
void DeviceSetup::invalidate() noexcept {
  state_.with(
      [](State& state) {
        // One step outdates both the running operation and the document receipts already issued: a
        // receipt from generation 3 fails its check once this makes it 4.
        ++state.generation;
        if (state.current) state.current->flag->store(true);
        state.selected.reset();
        if (state.services) {
          state.services->verifier->clear_selection();
          state.services->host->invalidate();
        }
        return true;
      },
      true);
}

// Called from the Operation's destructor. The flag is raised first, so work still holding it sees
// that the operation is over.
void DeviceSetup::drop(Operation& operation) noexcept {
  operation.flag_->store(true);
  state_.with([&](State& state) {
    // Only the operation that owns the slot may free it or clear the selection; any other leaves
    // the state alone.
    if (!state.current || state.current->request != operation.request_) return true;
    state.current.reset();
    // store has set done_, so the selection just published stays. Otherwise whatever is selected
    // is cleared, including a selection an earlier request made.
    if (operation.done_) return true;
    state.selected.reset();
    if (state.services) {
      state.services->verifier->clear_selection();
      state.services->host->invalidate();
    }
    return true;
  });
}

// The full check for a selection backed by its prepared device: the lease's lifetime, the restored
// trust's scope and the device itself must all hold. prepare and verify call it before they store
// a candidate.
Result<DeviceDisplay, NativeError> DeviceSetup::display(const Selected& selected) const {
  if (lifetime_ended(*selected.lease)) return fail(sign_in_again());
  VELMAR_TRY_VOID(selected.trust->scope.check());
  VELMAR_TRY_VOID(selected.device->check());
  // Only proves that the identity and its scope agree.
  if (auto fingerprint = selected.device->scope().fingerprint(*selected.device->identity()); !fingerprint)
    return fail(key_error(fingerprint.error()));
  return DeviceDisplay{selected.company, selected.device->identity()->device(), selected.card, selected.verified};
}

// An unverified selection gets the full device check. A verified one is judged by the host
// instead: the host's projection must name the same company and the user bound to the lease.
Result<DeviceDisplay, NativeError> DeviceSetup::display_current(const Selected& selected,
                                                                const Services& services) const {
  if (!selected.verified) return display(selected);
  if (lifetime_ended(*selected.lease)) return fail(sign_in_again());
  auto projection = services.host->projection();
  if (!projection) return fail(std::move(projection).error());
  auto binding = selected.lease->verified_binding();
  // Two separate cases end here: the binding could not be read, or it was read and there is none.
  if (!binding || !binding.value()) return fail(sign_in_again());
  if (projection.value().company != selected.company ||
      company::uuid_text(projection.value().user) != binding.value()->userId)
    return fail(sign_in_again());
  return DeviceDisplay{selected.company, selected.device_id, selected.card, true};
}

// No selection, or one for another company, is an empty answer and not an error. A selection that
// no longer holds is an error, but asking does not clear it.
Result<std::optional<DeviceDisplay>, NativeError> DeviceSetup::status(const trust::Uuid& company,
                                                                     const CallerCheck& check) {
  if (check) VELMAR_TRY_VOID(check());
  auto shown = state_.with([&](State& state) -> Result<std::optional<DeviceDisplay>, NativeError> {
    if (!state.selected || state.selected->company != company) return std::optional<DeviceDisplay>();
    if (!state.services) return fail(sign_in_again());
    auto display = display_current(*state.selected, *state.services);
    if (!display) return fail(std::move(display).error());
    return std::optional<DeviceDisplay>(std::move(display).value());
  });
  if (!shown) return fail(sign_in_again());
  return std::move(*shown);
}

// Repeats the checks inside state_.with, so a cancel or invalidate that arrives after the last
// operation.check still prevents the selection from being published.
Result<DeviceDisplay, NativeError> DeviceSetup::store(Operation& operation, std::shared_ptr<const Selected> candidate,
                                                      DeviceDisplay display, const CallerCheck& check) {
  auto stored = state_.with([&](State& state) -> Result<Ok, NativeError> {
    if (check) VELMAR_TRY_VOID(check());
    VELMAR_TRY_VOID(cloud::AuthPermit(candidate->lease->lifetime()).check());
    if (state.generation != operation.generation_ || operation.flag_->load()) return fail(sign_in_again());
    state.selected = std::move(candidate);
    // Set together with the selection, because drop would otherwise clear what was just stored.
    operation.done_ = true;
    return Ok{};
  });
  if (!stored) return fail(sign_in_again());
  VELMAR_TRY_VOID(std::move(*stored));
  return display;
}

// Ends with a device selected, verified only if its approved keys can already be read, or with
// none when load mode finds no stored key. Arguments are taken by value so that the coroutine owns
// them across its suspensions.
asio::awaitable<Result<std::optional<DeviceDisplay>, NativeError>> DeviceSetup::prepare(
    std::shared_ptr<DeviceSetup> setup, trust::Uuid request, trust::Uuid company, bool load, Client client,
    Lease lease, LoadCredential load_credential, CallerCheck check, std::shared_ptr<ProtectedStore> trust_store) {
  using Shown = std::optional<DeviceDisplay>;
  auto begun = setup->begin(request);
  if (!begun) co_return fail(std::move(begun).error());
  // From here on each early return destroys the operation, which frees the slot and clears the
  // selection.
  Operation operation = std::move(begun).value();
  if (auto now = operation.check(check, *lease); !now) co_return fail(std::move(now).error());
  auto built = setup->services(std::move(client));
  if (!built) co_return fail(std::move(built).error());
  const auto services = std::move(built).value();
  // The previous selection goes before any key work starts, so status cannot show the old device
  // while a new one is being prepared.
  auto cleared = setup->state_.with([&](State& state) {
    state.selected.reset();
    services->verifier->clear_selection();
    services->host->invalidate();
    return true;
  });
  if (!cleared) co_return fail(sign_in_again());
  // The parsed value is dropped; this only refuses an unusable company before a key job is started
  // for it. select_in_host parses it again.
  if (auto parsed = selection_of(company); !parsed) co_return fail(std::move(parsed).error());

  auto started = services->custody->start(lease, company, load, load_credential);
  if (!started) co_return fail(std::move(started).error());
  // Awaited work is named first: the compiler destroys some temporaries of
  // an awaited expression twice.
  auto key_job = DeviceKeyJob::wait(std::move(started).value());
  auto prepared = co_await operation.wait(check, lease, std::move(key_job));
  if (!prepared) co_return fail(std::move(prepared).error());
  const SharedDevice device = std::move(prepared).value();
  // Nothing stored: the operation ends undone, which clears every selection.
  if (!device) co_return Shown();

  // Must come before restore, which is given the verifier but not the device.
  if (auto selected = services->verifier->select(device); !selected) co_return fail(std::move(selected).error());
  auto restoring = restore(services->verifier, std::move(trust_store), load_credential);
  if (!restoring) co_return fail(std::move(restoring).error());
  auto restore_job = TrustRestoreJob::wait(std::move(restoring).value());
  auto restored = co_await operation.wait(check, lease, std::move(restore_job));
  if (!restored) co_return fail(std::move(restored).error());
  const auto trust = std::move(restored).value();

  auto card = device->verification_card();
  if (!card) co_return fail(std::move(card).error());
  auto card_text = card.value().encode();
  if (!card_text) co_return fail(sign_in_again());
  auto descriptor = device->descriptor();
  if (!descriptor) co_return fail(std::move(descriptor).error());
  // Starts unverified. It carries the lease and the restored trust along, so that verify can later
  // continue without a new key job.
  Selected candidate{std::move(card_text).value(), device, trust, lease, company, descriptor.value().device, false};

  auto keys_read = RestoredTrust::approved_keys(trust);
  // A failure here is not returned: the device just stays unverified. A cancel or an ended lease
  // lands here too, and the operation.check below then refuses to store anything.
  auto keys = co_await operation.wait(check, lease, std::move(keys_read));
  // No verified pair yet: the device is selected unverified.
  if (keys) {
    // The account is attached because the host was invalidated at the start of this request.
    auto selecting = select_in_host(operation, *services, company, *keys.value(), true, lease, load_credential, check);
    if (auto selected = co_await std::move(selecting); !selected) co_return fail(std::move(selected).error());
    candidate.verified = true;
  }

  if (auto now = operation.check(check, *lease); !now) co_return fail(std::move(now).error());
  auto shared = std::make_shared<const Selected>(std::move(candidate));
  auto display = setup->display(*shared);
  if (!display) co_return fail(std::move(display).error());
  auto stored = setup->store(operation, std::move(shared), std::move(display).value(), check);
  if (!stored) co_return fail(std::move(stored).error());
  co_return Shown(std::move(stored).value());
}

// Continues from a selection made by prepare for the same company. Failure after begin, even a
// card that does not decode, also clears that selection, so prepare has to run again.
asio::awaitable<Result<DeviceDisplay, NativeError>> DeviceSetup::verify(
    std::shared_ptr<DeviceSetup> setup, trust::Uuid request, trust::Uuid company, std::string card_text,
    std::shared_ptr<device_verification_ui::SheetHost> host, LoadCredential load_credential, CallerCheck check) {
  auto begun = setup->begin(request);
  if (!begun) co_return fail(std::move(begun).error());
  Operation operation = std::move(begun).value();
  using Taken = std::pair<std::shared_ptr<const Selected>, std::shared_ptr<const Services>>;
  // Takes shared ownership of the selection and services, so an invalidate during the comparison
  // cannot free them. The lease reference below relies on this.
  auto taken = setup->state_.with([&](State& state) -> std::optional<Taken> {
    if (!state.selected || state.selected->company != company || !state.services) return std::nullopt;
    return Taken{state.selected, state.services};
  });
  if (!taken || !*taken) co_return fail(sign_in_again());
  const auto [selection, services] = std::move(**taken);
  const Lease& lease = selection->lease;
  if (auto now = operation.check(check, *lease); !now) co_return fail(std::move(now).error());

  auto peer = trust::VerificationCard::decode(card_text);
  if (!peer) co_return fail(sign_in_again());
  auto pending = begin_restored(services->verifier, peer.value(), selection->trust);
  if (!pending) co_return fail(std::move(pending).error());
  auto pair = pair_check_for(lease, load_credential, selection->device->clock());
  auto comparing = PendingVerification::verify_in_native_dialog(std::move(pending).value(), std::move(host),
                                                                std::move(pair));
  auto compared = co_await operation.wait(check, lease, std::move(comparing));
  if (!compared) co_return fail(std::move(compared).error());

  // Read from the same restored trust the comparison was started with. Unlike in prepare, missing
  // keys are now an error, since there is no unverified outcome to fall back to.
  auto keys_read = RestoredTrust::approved_keys(selection->trust);
  auto keys = co_await operation.wait(check, lease, std::move(keys_read));
  if (!keys) co_return fail(std::move(keys).error());
  // A device selected verified already has its account attached.
  auto selecting = select_in_host(operation, *services, company, *keys.value(), !selection->verified, lease,
                                  load_credential, check);
  if (auto selected = co_await std::move(selecting); !selected) co_return fail(std::move(selected).error());

  // The stored selection is const and may be shared, so a copy is changed and published in its
  // place. The new object also outdates document receipts issued for the old one, as their check
  // compares the selection's identity.
  Selected verified = *selection;
  verified.verified = true;
  if (auto now = operation.check(check, *lease); !now) co_return fail(std::move(now).error());
  auto shared = std::make_shared<const Selected>(std::move(verified));
  auto display = setup->display(*shared);
  if (!display) co_return fail(std::move(display).error());
  co_return setup->store(operation, std::move(shared), std::move(display).value(), check);
}

// Issues a receipt tying a document key scope to the current selection. The caller's lease may be
// a different object, but it must have the same lifetime and the same bound user as the
// selection's.
Result<DocumentDeviceReceipt, NativeError> DeviceSetup::document_receipt(const trust::Uuid& company,
                                                                         std::uint8_t environment,
                                                                         const cloud::TokenLease& lease) {
  if (lifetime_ended(lease) || lease.is_expired_at(parts_.clock->wall())) return fail(sign_in_again());
  auto binding = lease.verified_binding();
  if (!binding || !binding.value()) return fail(sign_in_again());
  // Parsing the user id and writing it back with uuid_text gives the comparison below one fixed
  // text form.
  const auto user = company::parse_uuid_text(binding.value()->userId);
  if (!user) return fail(sign_in_again());
  auto issued = state_.with([&](State& state) -> Result<DocumentDeviceReceipt, NativeError> {
    const auto& selected = state.selected;
    if (!selected || selected->company != company || selected->lease->lifetime() != lease.lifetime())
      return fail(sign_in_again());
    auto selected_binding = selected->lease->verified_binding();
    if (!selected_binding) return fail(std::move(selected_binding).error());
    if (!selected_binding.value() || selected_binding.value()->userId != company::uuid_text(*user))
      return fail(sign_in_again());
    auto scope = document_crypto::DocumentKeyScope::make(environment, company, *user, selected->device_id);
    if (!scope) return fail(sign_in_again());
    // The receipt records the generation and refers to the selection without keeping it alive, so
    // it lapses when either changes.
    return DocumentDeviceReceipt{selected, lease.lifetime(), state.generation, std::move(scope).value()};
  });
  if (!issued) return fail(sign_in_again());
  return std::move(*issued);
}

// The receipt must still point at the very object that is selected now; an equal copy is not
// enough. If the selection is gone, lock gives null, which fails the comparison with the non-null
// state.selected before issued_for is dereferenced.
Result<Ok, NativeError> DeviceSetup::check_document_receipt(const DocumentDeviceReceipt& receipt) {
  if (!receipt.lifetime || receipt.lifetime->invalidated()) return fail(sign_in_again());
  auto current = state_.with([&](State& state) {
    const auto issued_for = receipt.selected.lock();
    return state.selected && state.generation == receipt.generation && issued_for == state.selected &&
           issued_for->company == receipt.scope.company_id() && issued_for->device_id == receipt.scope.device_id() &&
           issued_for->lease->lifetime() == receipt.lifetime;
  });
  if (!current || !*current) return fail(sign_in_again());
  return Ok{};
}

}  // namespace velmar::company_device
