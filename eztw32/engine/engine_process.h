// SPDX-License-Identifier: MIT
// The library's side of the engine process's life: starting eztw32-engine
// with its socket and ring at the fixed descriptors, noticing its death,
// ending and reaping it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace eztw::engine {

using Seconds = std::chrono::duration<double>;

class EngineProcess {
 public:
  // Starts the program at `path`, handing it the engine's end of the socket
  // and the ring; the descriptors stay the caller's. 0 or an errno value.
  int start(const std::string& path, int socket, int ring);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // A descriptor that becomes readable when the process ends; -1 if none.
  int deathFd() const { return pidfd_; }
  bool exited() const;
  void kill();
  // Waits up to `limit` for the process to end, kills it then, and reaps
  // it. A process stuck in the kernel (a device that does not answer) is
  // left to end later rather than hang the host.
  void reap(Seconds limit);

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
};

}  // namespace eztw::engine
