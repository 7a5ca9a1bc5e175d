#pragma once
// cloud_index_read, cloud_index_write and cloud_check_linkable_path. They
// run on the blocking pool: a write may wait for another process's lock and
// flush 8 MiB, and a path check may meet a slow file system; none of it may
// hold up the window.
#include "catalogue/handler_table.hpp"
#include "cloud_index/config_root.hpp"
#include "cloud_index/index_lock.hpp"

namespace velmar::cloud {

void register_cloud_index_handlers(catalogue::HandlerTable& table, ConfigDirSource config_dir, LockWait wait = {});

}  // namespace velmar::cloud
