/*
 * Pairs the directory's system clock with the steady wait clock.
 */
#include "company_host/host_clocks.hpp"

namespace velmar::company_host {

HostClocks system_host_clocks() { return {company_directory::system_directory_clock(), steady_wait_clock()}; }

}  // namespace velmar::company_host
