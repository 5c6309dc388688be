// SPDX-License-Identifier: MIT
#include "backend_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "beside.h"
#include "device_cache.h"
#include "log.h"
#include "sane_api.h"
#include "search_protocol.h"
#include "settings.h"

extern char** environ;

namespace eztw {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// SANE's own defaults when $SANE_CONFIG_DIR is unset or ends in a colon.
constexpr const char* kSaneDefaultDirs = ".:/etc/sane.d";
// Search processes at once, per processor: most of a search is waiting on
// buses and networks, not computing.
constexpr unsigned kSearchesPerCore = 4;
constexpr unsigned kMinSearches = 4, kMaxSearches = 32;
// Each search process's address space. Generous for any backend, which
// also reserves room for its threads' stacks and allocator arenas; it
// stops one that runs away from taking the machine's memory.
constexpr unsigned long long kSearchMemory = 1ull << 30;
// How long a search process that has answered, or was killed, is waited
// for before it is left to the kernel.
constexpr auto kReapWait = std::chrono::milliseconds(500);

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto colon = path.find(':', start);
    out.push_back(path.substr(start, colon - start));
    if (colon == std::string::npos) return out;
    start = colon + 1;
  }
}

// A backend name from a line of dll.conf or a dll.d file, as SANE's
// dll backend reads it: the first word, comments dropped.
std::string backendOnLine(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t\r");
  if (at == std::string::npos || line[at] == '#') return {};
  std::string word;
  if (line[at] == '"') {
    const auto close = line.find('"', at + 1);
    word = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
  } else {
    word = line.substr(at, line.find_first_of(" \t\r", at) - at);
  }
  if (const auto hash = word.find('#'); hash != std::string::npos) word.erase(hash);
  return word;
}

// Only names that can be a folder of ours and a library's name part.
bool usableName(const std::string& name) {
  return !name.empty() && name.size() <= 64 && name != "." && name != ".." &&
         name.find_first_of("/:\n") == std::string::npos;
}

void readBackends(const std::string& file, std::vector<std::string>& out) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string name = backendOnLine(line);
    if (usableName(name) && std::find(out.begin(), out.end(), name) == out.end())
      out.push_back(name);
  }
}

// A process searching one backend.
struct Search {
  std::string backend;
  Clock::time_point started;
  pid_t pid = -1;
  int pidfd = -1;
  int reply = -1;  // our end of its reply pipe
  search::ReplyReader reader;
};

class BackendSearcher final : public DeviceSearcher {
 public:
  std::vector<std::string> backends() override { return configuredBackends(saneConfigPath()); }
  void run(const std::vector<std::string>& backends,
           const std::function<void(BackendAnswer)>& answer,
           const std::atomic<bool>& stop) override;

 private:
  bool start(Search& s, const std::string& configRoot, const std::string& configPath);
  // Ends the process, whatever it is doing, and waits for it briefly.
  void end(Search& s);
  void reapLeftovers();

  std::mutex leftoversMutex_;
  std::vector<pid_t> leftovers_;  // killed but not yet gone: stuck in the kernel
};

bool BackendSearcher::start(Search& s, const std::string& configRoot,
                            const std::string& configPath) {
  // A configuration folder that enables this backend alone, searched before
  // the user's folders, where the backend still finds its own .conf file:
  // its dll.conf lists the backend, its empty dll.d is the first SANE finds.
  const std::string own = configRoot + "/" + s.backend;
  std::error_code ec;
  fs::create_directories(own + "/dll.d", ec);
  if (ec) return false;
  {
    std::ofstream conf(own + "/dll.conf");
    conf << s.backend << '\n';
    if (!conf) return false;
  }
  const std::string engine = engineExecutable();
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  // Above the reply descriptor's number, so placing it cannot undo it.
  const int childEnd = ::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, search::kReplyFd + 1);
  ::close(pipeFds[1]);
  if (childEnd < 0) {
    ::close(pipeFds[0]);
    return false;
  }
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "SANE_CONFIG_DIR=", 16) != 0) env.emplace_back(*e);
  env.push_back("SANE_CONFIG_DIR=" + own + ":" + configPath);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string host = std::to_string(::getpid());
  const std::string memory = std::to_string(kSearchMemory);
  std::vector<char*> argv = {const_cast<char*>(engine.c_str()),
                             const_cast<char*>(search::kSearchFlag),
                             s.backend.data(),
                             const_cast<char*>(search::kMemoryFlag),
                             const_cast<char*>(memory.c_str()),
                             const_cast<char*>(search::kHostFlag),
                             const_cast<char*>(host.c_str()),
                             nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, childEnd, search::kReplyFd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // A group of its own, so that helpers a backend starts end with it.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, engine.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(childEnd);
  if (rc != 0) {
    logf("  device search: %s could not be started: %s", engine.c_str(), std::strerror(rc));
    ::close(pipeFds[0]);
    return false;
  }
  s.pid = pid;
  s.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  s.reply = pipeFds[0];
  return true;
}

void BackendSearcher::end(Search& s) {
  if (s.reply >= 0) ::close(s.reply);
  s.reply = -1;
  if (s.pid <= 0) return;
  ::kill(-s.pid, SIGKILL);  // not yet reaped, so the group is still its own
  bool gone = false;
  if (s.pidfd >= 0) {
    pollfd p{s.pidfd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(kReapWait.count()));
    gone = ::waitpid(s.pid, nullptr, WNOHANG) == s.pid;
    ::close(s.pidfd);
  } else {
    gone = ::waitpid(s.pid, nullptr, 0) == s.pid;
  }
  if (!gone) {
    std::lock_guard lock(leftoversMutex_);
    leftovers_.push_back(s.pid);
  }
  s.pidfd = -1;
  s.pid = -1;
}

void BackendSearcher::reapLeftovers() {
  std::lock_guard lock(leftoversMutex_);
  std::erase_if(leftovers_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Why a process whose reply ended early did not answer.
std::string howItEnded(const Search& s) {
  siginfo_t info{};
  if (s.pidfd >= 0) {
    pollfd p{s.pidfd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(kReapWait.count()));
  }
  if (::waitid(P_PID, static_cast<id_t>(s.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != s.pid)
    return "closed its reply without answering";
  if (info.si_code == CLD_EXITED)
    return "ended with status " + std::to_string(info.si_status) + " without answering";
  return std::string("crashed (") + ::strsignal(info.si_status) + ")";
}

void BackendSearcher::run(const std::vector<std::string>& backends,
                          const std::function<void(BackendAnswer)>& answer,
                          const std::atomic<bool>& stop) {
  reapLeftovers();
  const auto limit = discoveryLimit();
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t most = std::clamp(cores * kSearchesPerCore, kMinSearches, kMaxSearches);
  const std::string configPath = saneConfigPath();

  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/eztw32-search-XXXXXX";
  if (!::mkdtemp(root.data())) {
    for (const auto& b : backends)
      answer(
          {b, false, {}, std::string("no folder for its configuration: ") + std::strerror(errno)});
    return;
  }

  // The backends that were slowest last time start first: they mostly wait
  // on networks, and the quick ones fill the other places meanwhile.
  std::map<std::string, double> times = loadBackendTimes();
  std::vector<std::string> order = backends;
  std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    const auto ta = times.find(a), tb = times.find(b);
    return (ta == times.end() ? 0 : ta->second) > (tb == times.end() ? 0 : tb->second);
  });
  auto took = [&](const Search& s) {
    times[s.backend] = std::chrono::duration<double, std::milli>(Clock::now() - s.started).count();
  };

  auto fail = [&](Search& s, const std::string& why) {
    took(s);
    end(s);
    answer({s.backend, false, {}, why});
  };
  std::vector<Search> running;
  std::size_t next = 0;
  for (;;) {
    while (running.size() < most && next < order.size() && Clock::now() < deadline) {
      Search s;
      s.backend = order[next++];
      s.started = Clock::now();
      if (!start(s, root, configPath)) {
        fail(s, "its search process could not be started");
        continue;
      }
      running.push_back(std::move(s));
    }
    if (running.empty() && next >= order.size()) break;
    if (stop) break;
    if (Clock::now() >= deadline) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", limit.count());
      for (auto& s : running) fail(s, std::string("did not answer within ") + seconds + " s");
      for (; next < order.size(); ++next)
        answer({order[next], false, {}, "not asked before the search's deadline"});
      running.clear();
      break;
    }
    std::vector<pollfd> fds;
    for (const auto& s : running) fds.push_back({s.reply, POLLIN, 0});
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Short enough that a stop is seen soon.
    const int rc =
        ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(left + 1, 0, 100)));
    if (rc < 0 && errno != EINTR) break;
    for (std::size_t i = 0; rc > 0 && i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      Search& s = running[i];
      char chunk[16384];
      const ssize_t k = ::read(s.reply, chunk, sizeof chunk);
      if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (k > 0 && !s.reader.append(chunk, static_cast<std::size_t>(k))) {
        fail(s, "sent a malformed answer");
      } else if (s.reader.ended()) {
        const SANE_Status st = static_cast<SANE_Status>(s.reader.status());
        BackendAnswer a{s.backend, st == SANE_STATUS_GOOD, {}, {}};
        if (a.answered)
          for (const auto& d : s.reader.devices())
            a.devices.push_back({d.name, d.vendor, d.model, d.type});
        else
          a.failure = "sane_get_devices failed with status " + std::to_string(st);
        took(s);
        logf("  device search: backend %s answered in %.0f ms", s.backend.c_str(),
             times[s.backend]);
        end(s);
        answer(std::move(a));
      } else if (k <= 0) {
        fail(s, howItEnded(s));
      }
    }
    std::erase_if(running, [](const Search& s) { return s.reply < 0; });
  }
  for (auto& s : running) fail(s, "the search was stopped");
  for (; next < order.size(); ++next) answer({order[next], false, {}, "the search was stopped"});
  std::error_code ec;
  fs::remove_all(root, ec);
  if (!stop) saveBackendTimes(times);
}

}  // namespace

std::string saneConfigPath() {
  const char* env = std::getenv("SANE_CONFIG_DIR");
  if (!env) return kSaneDefaultDirs;
  std::string path = env;
  if (!path.empty() && path.back() == ':') path += kSaneDefaultDirs;
  return path;
}

std::vector<std::string> configuredBackends(const std::string& configPath) {
  std::vector<std::string> out;
  const auto dirs = split(configPath);
  // dll.d first, as SANE reads it: the first such folder, its regular
  // files but hidden ones and editors' backups.
  for (const auto& dir : dirs) {
    const std::string dlld = dir + "/dll.d";
    DIR* d = ::opendir(dlld.c_str());
    if (!d) continue;
    std::vector<std::string> files;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.empty() || name[0] == '.' || name.back() == '~' || name.back() == '#') continue;
      files.push_back(dlld + "/" + name);
    }
    ::closedir(d);
    std::sort(files.begin(), files.end());
    for (const auto& f : files) readBackends(f, out);
    break;
  }
  for (const auto& dir : dirs) {
    const std::string conf = dir + "/dll.conf";
    if (::access(conf.c_str(), R_OK) != 0) continue;
    readBackends(conf, out);
    break;
  }
  return out;
}

std::unique_ptr<DeviceSearcher> makeBackendSearcher() {
  return std::make_unique<BackendSearcher>();
}

}  // namespace eztw
