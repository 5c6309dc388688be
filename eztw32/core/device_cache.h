// SPDX-License-Identifier: MIT
// The devices the last search found, kept per user between runs
// ($XDG_CACHE_HOME/eztw32/devices, else ~/.cache/eztw32/devices) with the
// time they were found, so that a selection window can show them at once.
// Only ever shown as last seen: a fresh search replaces them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device.h"

namespace eztw {

struct CachedDevices {
  std::vector<DeviceInfo> devices;
  int64_t foundAt = 0;  // seconds since the epoch
};

// nullopt when there is no such file, or it is not a regular file of ours.
std::optional<CachedDevices> loadCachedDevices();
// Written whole or not at all; a failure only loses the cache.
void saveCachedDevices(const CachedDevices& cached);

// How long each backend took to answer the last search, in milliseconds
// (…/eztw32/backend-times), so that the next one starts the slow ones
// first. Empty when unknown.
std::map<std::string, double> loadBackendTimes();
void saveBackendTimes(const std::map<std::string, double>& times);

}  // namespace eztw
