// SPDX-License-Identifier: MIT
// The device search over SANE's backends: one short-lived search process
// per configured backend (forked by the engine in its search mode), all at
// once up to a bound, each in a SANE configuration of its own that enables
// that backend alone. A backend that hangs, crashes or outgrows its memory costs
// only its own devices. Device names are those of SANE's dll backend.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device_directory.h"
#include "environment.h"

namespace eztw {

// The backends SANE's dll backend enables there: the files of the first
// dll.d folder found, then the first dll.conf found; each once.
std::vector<std::string> configuredBackends(const std::string& configPath);

std::unique_ptr<DeviceSearcher> makeBackendSearcher();

}  // namespace eztw
