// SPDX-License-Identifier: MIT
// The engine's search mode: asks the one backend its SANE configuration
// enables for its devices, writes them to the reply descriptor and ends at
// once, without sane_exit (some backends hang there; the process's end
// frees everything). The library ends it if it takes too long.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sane/sane.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "search_protocol.h"

namespace eztw::search {

namespace {

bool writeAll(const std::string& data) {
  const char* p = data.data();
  std::size_t n = data.size();
  while (n > 0) {
    const ssize_t k = ::write(kReplyFd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k, n -= static_cast<std::size_t>(k);
  }
  return true;
}

}  // namespace

int runSearch(int argc, char** argv) {
  const char* backend = nullptr;
  unsigned long long memory = 0;
  long host = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], kSearchFlag) == 0)
      backend = argv[++i];
    else if (std::strcmp(argv[i], kMemoryFlag) == 0)
      memory = std::strtoull(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], kHostFlag) == 0)
      host = std::atol(argv[++i]);
  }
  if (!backend || host <= 0 || ::fcntl(kReplyFd, F_GETFD) < 0) {
    std::fprintf(stderr, "%s: started by libeztw32 to search one backend, not by hand\n",
                 argc > 0 ? argv[0] : "eztw32-engine");
    return 2;
  }
  // Ends with the thread that asked, which waits for every search it starts.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != host) return 0;
  ::fcntl(kReplyFd, F_SETFD, FD_CLOEXEC);
  ::close_range(kReplyFd + 1, ~0u, 0);
  if (memory > 0) {
    const rlimit limit{memory, memory};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  SANE_Int version = 0;
  SANE_Status st = ::sane_init(&version, nullptr);
  std::string reply;
  if (st == SANE_STATUS_GOOD) {
    const SANE_Device** list = nullptr;
    st = ::sane_get_devices(&list, SANE_FALSE);
    for (int i = 0; st == SANE_STATUS_GOOD && list && list[i]; ++i)
      reply += deviceRecord(list[i]->name, list[i]->vendor, list[i]->model, list[i]->type);
  }
  reply += endRecord(st);
  ::_exit(writeAll(reply) ? 0 : 1);
}

}  // namespace eztw::search
