#pragma once

#include "HostOptions.h"

#include <iosfwd>

namespace host {

// The commands of vorn-host. Each returns the process's exit status: 0 on
// success, 1 when the work failed. Main thread.
int runRender(const HostOptions& options, std::ostream& out, std::ostream& err);
int runPlay(const HostOptions& options, std::ostream& out, std::ostream& err);
int runList(const HostOptions& options, std::ostream& out, std::ostream& err);

} // namespace host
