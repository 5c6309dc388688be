// SPDX-License-Identifier: MIT
// The engine's search mode: a small server that forks one search process
// per backend the library asks for. Forking from here, where SANE's library
// and its dependencies are loaded already (once, as the server starts), costs a fraction of
// starting a program for each backend. Each search process gets a SANE configuration that enables
// its backend alone, asks it for its devices, writes them to its reply pipe and ends at once,
// without sane_exit (some backends hang there; the process's end frees everything). The library
// ends a search process that takes too long; the server reports how each one ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sane/sane.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sane_library.h"
#include "search_protocol.h"

namespace eztw::search {

namespace {

bool writeAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t n = data.size();
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k, n -= static_cast<std::size_t>(k);
  }
  return true;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// One search process: the backend its configuration enables, asked once.
[[noreturn]] void searchOne(const engine::SaneLibrary* sane, int reply, const char* configPath,
                            unsigned long long memory) {
  ::setenv("SANE_CONFIG_DIR", configPath, 1);
  // AddressSanitizer reserves terabytes of address space for its shadow:
  // a sanitizer build bounds nothing rather than fail every search.
  if (memory > 0 && !kAddressSanitizer) {
    const rlimit limit{memory, memory};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  SANE_Int version = 0;
  SANE_Status st = sane ? sane->api.init(&version, nullptr) : SANE_STATUS_IO_ERROR;
  std::string answer;
  if (st == SANE_STATUS_GOOD) {
    const SANE_Device** list = nullptr;
    st = sane->api.getDevices(&list, SANE_FALSE);
    for (int i = 0; st == SANE_STATUS_GOOD && list && list[i]; ++i)
      answer += deviceRecord(list[i]->name, list[i]->vendor, list[i]->model, list[i]->type);
  }
  answer += endRecord(st);
  ::_exit(writeAll(reply, answer) ? 0 : 1);
}

bool sendNotice(char tag, int32_t a, int32_t b) {
  char message[1 + 2 * sizeof(int32_t)] = {tag};
  std::memcpy(message + 1, &a, sizeof a);
  std::memcpy(message + 1 + sizeof a, &b, sizeof b);
  return ::send(kControlFd, message, sizeof message, MSG_NOSIGNAL) == sizeof message;
}

// Starts the search a request asks for; false when the request is not one.
bool start(const engine::SaneLibrary* sane, const char* data, std::size_t n, int reply, int signals,
           unsigned long long memory) {
  if (n < 2 || data[0] != kStartRequest || data[n - 1] != '\0') return false;
  const char* configPath = data + 1;
  const pid_t server = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A group of its own, so the library can end whatever it starts.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != server) ::_exit(0);
    ::close(kControlFd);
    ::close(signals);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    searchOne(sane, reply, configPath, memory);
  }
  return sendNotice(kStarted, pid, 0);
}

}  // namespace

int runSearch(int argc, char** argv) {
  unsigned long long memory = 0;
  long host = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], kMemoryFlag) == 0)
      memory = std::strtoull(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], kHostFlag) == 0)
      host = std::atol(argv[++i]);
  }
  if (host <= 0 || ::fcntl(kControlFd, F_GETFD) < 0) {
    std::fprintf(stderr, "%s: started by libeztw32 to search for devices, not by hand\n",
                 argc > 0 ? argv[0] : "eztw32-engine");
    return 2;
  }
  // Ends with the thread that asked, which ends every search it starts.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != host) return 0;
  ::fcntl(kControlFd, F_SETFD, FD_CLOEXEC);
  // Descriptors above ours are left open: the dynamic loader may hold one
  // (LD_DEBUG_OUTPUT) and would write into whatever took its number.
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &child, nullptr);
  const int signals = ::signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) return 2;
  // Each search reports a libsane that cannot be loaded as its failure.
  const std::unique_ptr<engine::SaneLibrary> sane = engine::loadSaneDll();
  for (;;) {
    pollfd fds[2] = {{kControlFd, POLLIN, 0}, {signals, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[1].revents) {
      signalfd_siginfo info;
      while (::read(signals, &info, sizeof info) > 0) {
      }
      int status = 0;
      for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;)
        if (!sendNotice(kEnded, pid, status)) return 0;
    }
    if (fds[0].revents) {
      char data[kMaxRequest];
      char control[CMSG_SPACE(sizeof(int))] = {};
      iovec iov{data, sizeof data};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(kControlFd, &msg, MSG_CMSG_CLOEXEC);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;  // the library is done: the searches end with us
      int reply = -1;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
          std::memcpy(&reply, CMSG_DATA(c), sizeof reply);
      const bool ok = reply >= 0 && !(msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) &&
                      start(sane.get(), data, static_cast<std::size_t>(n), reply, signals, memory);
      if (reply >= 0) ::close(reply);
      if (!ok && !sendNotice(kStarted, -1, 0)) return 0;
    }
  }
}

}  // namespace eztw::search
