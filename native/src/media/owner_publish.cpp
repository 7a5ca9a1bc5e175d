/*
 * Publishes an image only after the owner's resource folder is authorised for creation, and holds
 * the owner's path lock until `publish` returns.
 */
#include "media/owner_publish.hpp"

#include "fs/authorize.hpp"
#include "fs/path_locks.hpp"
#include "fs/resource_folder.hpp"

namespace velmar::media {

Result<ImageAsset, NativeError> publish_for_owner(const StateRegistry& states, const GrantedPath& owner,
                                                  const std::string& id, std::string_view base64) {
  VELMAR_TRY(auto folder, resource_files::folder(owner.path));
  // Asked only for its refusal: `publish` works from `owner`, not from this grant.
  VELMAR_TRY(GrantedPath covered, authorize_create_for_roles(states, folder, kDocumentRoles));
  (void)covered;
  // A poisoned lock means an earlier publisher stopped midway: cancelled.
  auto lock = lock_path(owner.path, "Operation cancelled");
  if (!lock) return fail(NativeError::cancelled());
  return publish(owner, id, base64);
}

}  // namespace velmar::media
