/*
 * Keeps one process-wide table from upload id to a shared atomic flag. Registering adds an entry
 * and hands back a guard whose destructor removes it; a cancel finds the entry and sets the flag,
 * which the upload reads through its guard. One mutex covers the table, while reading the flag
 * needs no lock.
 */
#include "socials/upload_cancel.hpp"

#include <map>
#include <mutex>

#include "support/white_space.hpp"

namespace velmar::socials {
namespace {

struct CancelRegistry {
  std::mutex lock;
  std::map<std::string, CancelFlag, std::less<>> flags;
};

CancelRegistry& cancel_registry() {
  static CancelRegistry* one = new CancelRegistry();  // lives to the end of the process
  return *one;
}

bool upload_id_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_upload_id(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !upload_id_digit(id[i])) return false;
  }
  return true;
}

NativeError upload_id_error() { return NativeError::invalid("Socials upload ID must be a canonical UUID"); }

UploadCancelGuard::~UploadCancelGuard() {
  if (!flag_) return;  // moved from
  auto& reg = cancel_registry();
  std::lock_guard hold(reg.lock);
  const auto it = reg.flags.find(id_);
  // The flag is compared by pointer, so a guard removes only the entry it was made with.
  if (it != reg.flags.end() && it->second == flag_) reg.flags.erase(it);
}

Result<UploadCancelGuard, NativeError> register_upload_cancel(const std::string& id) {
  auto& reg = cancel_registry();
  std::lock_guard hold(reg.lock);
  // Ids are stored exactly as given and compared with case, so a cancel must spell the hexadecimal
  // digits the same way.
  if (reg.flags.contains(id)) return fail(NativeError::busy("Socials media upload"));
  auto flag = std::make_shared<std::atomic<bool>>(false);
  reg.flags.emplace(id, flag);
  return UploadCancelGuard(id, std::move(flag));
}

Result<bool, NativeError> cancel_upload(std::string_view id) {
  const std::string trimmed(trim_white_space(id));
  if (!is_upload_id(trimmed)) return fail(upload_id_error());
  auto& reg = cancel_registry();
  std::lock_guard hold(reg.lock);
  const auto it = reg.flags.find(trimmed);
  if (it == reg.flags.end()) return false;
  // The entry stays until the guard goes, so a repeated cancel also answers true.
  it->second->store(true);
  return true;
}

}  // namespace velmar::socials
