// SPDX-License-Identifier: MIT
#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "clean_spawn.h"
#include "engine_protocol.h"

extern char** environ;

namespace eztw::engine {

int EngineProcess::start(const std::string& path, int socket, int ring) {
  // Above the engine's fixed numbers, so that placing one cannot undo the other.
  const int childSocket = ::fcntl(socket, F_DUPFD_CLOEXEC, kRingFd + 1);
  const int childRing = ::fcntl(ring, F_DUPFD_CLOEXEC, kRingFd + 1);
  pid_t pid = -1;
  // If either duplicate failed, errno from that fcntl becomes the result and nothing is spawned.
  int rc = childSocket < 0 || childRing < 0 ? errno : 0;
  if (rc == 0) {
    CleanSpawn spawn;
    // dup2 gives descriptors 3 and 4 without close-on-exec, so only these reach the engine, while
    // the CLOEXEC duplicates close on exec.
    posix_spawn_file_actions_adddup2(spawn.actions(), childSocket, kSocketFd);
    posix_spawn_file_actions_adddup2(spawn.actions(), childRing, kRingFd);
    const std::string host = std::to_string(::getpid());
    std::vector<char*> argv = {const_cast<char*>(path.c_str()), const_cast<char*>("--host"),
                               const_cast<char*>(host.c_str())};
    // The death signal follows the thread that starts the engine.
    if (::gettid() == ::getpid()) argv.push_back(const_cast<char*>("--parent-death-signal"));
    argv.push_back(nullptr);
    rc = ::posix_spawn(&pid, path.c_str(), spawn.actions(), spawn.attributes(), argv.data(),
                       environ);
  }
  // Both duplicates are closed in the parent whether or not the spawn succeeded. The caller's own
  // descriptors are never touched.
  for (int fd : {childSocket, childRing})
    if (fd >= 0) ::close(fd);
  if (rc != 0) return rc;
  pid_ = pid;
  // If pidfd_open fails this is -1: deathFd() then reports none, and reap falls back to a blocking
  // kill and waitpid.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return 0;
}

// A zero-timeout poll, so it never waits. Without a pidfd it always says false.
bool EngineProcess::exited() const {
  if (pidfd_ < 0) return false;
  pollfd p{pidfd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

void EngineProcess::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

void EngineProcess::reap(Seconds limit) {
  if (pid_ <= 0) return;
  if (pidfd_ < 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  } else {
    pollfd p{pidfd_, POLLIN, 0};
    // The process gets limit seconds to end on its own. On timeout or error it is killed and given
    // up to 2 s more.
    if (::poll(&p, 1, static_cast<int>(limit.count() * 1000)) <= 0) {
      ::kill(pid_, SIGKILL);
      ::poll(&p, 1, 2000);
    }
    ::waitpid(pid_, nullptr, WNOHANG);
    ::close(pidfd_);
  }
  // Resetting both makes a second reap do nothing.
  pidfd_ = -1;
  pid_ = -1;
}

}  // namespace eztw::engine
