// SPDX-License-Identifier: MIT
#include "clean_spawn.h"

#include <fcntl.h>
#include <signal.h>

namespace eztw {

CleanSpawn::CleanSpawn() {
  posix_spawn_file_actions_init(&actions_);
  // The child's standard input is /dev/null, read-only, never the host's.
  posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_init(&attr_);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // SIGKILL and SIGSTOP cannot have their action changed, so they are left out of the default set.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr_, &none);
  posix_spawnattr_setsigdefault(&attr_, &all);
  // Without these flags posix_spawn applies neither the empty mask nor the defaults set above.
  posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

CleanSpawn::~CleanSpawn() {
  posix_spawnattr_destroy(&attr_);
  posix_spawn_file_actions_destroy(&actions_);
}

}  // namespace eztw
