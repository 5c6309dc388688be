// SPDX-License-Identifier: MIT
// Starting a helper program of the library's (the engine, the device search)
// with a clean signal state: whatever the host blocks or ignores, the child
// starts with nothing blocked and every signal at its default action.
#pragma once

#include <spawn.h>

namespace eztw {

class CleanSpawn {
 public:
  CleanSpawn();
  ~CleanSpawn();
  CleanSpawn(const CleanSpawn&) = delete;
  CleanSpawn& operator=(const CleanSpawn&) = delete;
  // Standard input is /dev/null; the caller adds its own descriptors.
  posix_spawn_file_actions_t* actions() { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace eztw
