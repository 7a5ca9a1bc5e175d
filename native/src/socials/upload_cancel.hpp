#pragma once
// Running uploads by id, each with the flag a cancel sets. An entry exists
// exactly while its upload runs; the upload itself notices the flag.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::socials {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// 36 characters, '-' at 8, 13, 18 and 23, hexadecimal digits elsewhere.
bool is_upload_id(std::string_view id);
NativeError upload_id_error();

class UploadCancelGuard {
 public:
  UploadCancelGuard(std::string id, CancelFlag flag) : id_(std::move(id)), flag_(std::move(flag)) {}
  UploadCancelGuard(UploadCancelGuard&&) = default;
  UploadCancelGuard(const UploadCancelGuard&) = delete;
  UploadCancelGuard& operator=(const UploadCancelGuard&) = delete;
  UploadCancelGuard& operator=(UploadCancelGuard&&) = delete;
  ~UploadCancelGuard();

  const CancelFlag& flag() const { return flag_; }
  bool cancelled() const { return flag_->load(); }

 private:
  std::string id_;
  CancelFlag flag_;
};

// busy "Socials media upload" while an upload with this id runs.
Result<UploadCancelGuard, NativeError> register_upload_cancel(const std::string& id);

// Trims, checks the form, and flags the running upload: whether one was found.
Result<bool, NativeError> cancel_upload(std::string_view id);

}  // namespace velmar::socials
