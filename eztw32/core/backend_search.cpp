// SPDX-License-Identifier: MIT
#include "backend_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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
#include <optional>
#include <sstream>
#include <thread>

#include "beside.h"
#include "clean_spawn.h"
#include "device_cache.h"
#include "environment.h"
#include "file_size_signal.h"
#include "log.h"
#include "sane_api.h"
#include "search_protocol.h"
#include "settings.h"

extern char** environ;

namespace eztw {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Search processes at once, per processor: most of a search is waiting on
// buses and networks, not computing.
constexpr unsigned kSearchesPerCore = 4;
constexpr unsigned kMinSearches = 4, kMaxSearches = 32;
// Each search process's address space. Generous for any backend, which
// also reserves room for its threads' stacks and allocator arenas; it
// stops one that runs away from taking the machine's memory.
constexpr unsigned long long kSearchMemory = 1ull << 30;
// How long the server is waited for once asked to end (then killed), and
// how long for its word on how a search process ended.
constexpr auto kReapWait = std::chrono::milliseconds(500);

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

// The engine in its search mode, which forks the search processes: started
// for one search and ended with it.
class SearchServer {
 public:
  ~SearchServer() { stop(); }
  bool start(const std::string& engine);
  // Starts the search of one configuration path; its answer comes to the
  // pipe end given. The search process's pid, or -1.
  pid_t fork(const std::string& configPath, int replyEnd, Clock::time_point deadline);
  // How a search process ended (a wait status), waiting until the deadline
  // for the server to say; nullopt when it has not.
  std::optional<int> endOf(pid_t pid, Clock::time_point deadline);
  int control() const { return control_; }
  // Takes the notices that have arrived; false when the server is gone.
  bool drain() { return take(Clock::now()); }
  void stop();

 private:
  // Reads notices until one of kind `want` for `pid` (any pid for kStarted)
  // is there or the deadline passes.
  bool take(Clock::time_point deadline, char want = 0, pid_t pid = 0);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int control_ = -1;
  std::vector<pid_t> started_;  // kStarted notices not yet collected
  std::map<pid_t, int> ended_;  // kEnded notices: wait statuses
};

bool SearchServer::start(const std::string& engine) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  // Above the control descriptor's number, so placing it cannot undo it.
  const int childEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, search::kControlFd + 1);
  ::close(pair[1]);
  if (childEnd < 0) {
    ::close(pair[0]);
    return false;
  }
  const std::string host = std::to_string(::getpid());
  const std::string memory = std::to_string(kSearchMemory);
  std::vector<char*> argv = {const_cast<char*>(engine.c_str()),
                             const_cast<char*>(search::kSearchFlag),
                             const_cast<char*>(search::kMemoryFlag),
                             const_cast<char*>(memory.c_str()),
                             const_cast<char*>(search::kHostFlag),
                             const_cast<char*>(host.c_str()),
                             nullptr};
  CleanSpawn spawn;
  posix_spawn_file_actions_adddup2(spawn.actions(), childEnd, search::kControlFd);
  const int rc = ::posix_spawn(&pid_, engine.c_str(), spawn.actions(), spawn.attributes(),
                               argv.data(), environ);
  ::close(childEnd);
  if (rc != 0) {
    logf("  device search: %s could not be started: %s", engine.c_str(), std::strerror(rc));
    ::close(pair[0]);
    pid_ = -1;
    return false;
  }
  control_ = pair[0];
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  return true;
}

bool SearchServer::take(Clock::time_point deadline, char want, pid_t pid) {
  for (;;) {
    if (want == search::kStarted && !started_.empty()) return true;
    if (want == search::kEnded && ended_.count(pid)) return true;
    if (control_ < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{control_, POLLIN, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 1000)));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return want == 0;
    char message[1 + 2 * sizeof(int32_t)];
    const ssize_t n = ::recv(control_, message, sizeof message, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n != static_cast<ssize_t>(sizeof message)) {
      stop();  // gone, or not speaking our protocol
      return false;
    }
    int32_t a = 0, b = 0;
    std::memcpy(&a, message + 1, sizeof a);
    std::memcpy(&b, message + 1 + sizeof a, sizeof b);
    if (message[0] == search::kStarted)
      started_.push_back(a);
    else if (message[0] == search::kEnded)
      ended_[a] = b;
  }
}

pid_t SearchServer::fork(const std::string& configPath, int replyEnd, Clock::time_point deadline) {
  if (control_ < 0) return -1;
  std::string request(1, search::kStartRequest);
  request += configPath;
  request += '\0';
  if (request.size() > search::kMaxRequest) return -1;
  char control[CMSG_SPACE(sizeof(int))] = {};
  iovec iov{request.data(), request.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &replyEnd, sizeof replyEnd);
  if (::sendmsg(control_, &msg, MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    stop();
    return -1;
  }
  if (!take(deadline, search::kStarted)) return -1;
  const pid_t pid = started_.front();
  started_.erase(started_.begin());
  return pid;
}

std::optional<int> SearchServer::endOf(pid_t pid, Clock::time_point deadline) {
  take(deadline, search::kEnded, pid);
  const auto it = ended_.find(pid);
  if (it == ended_.end()) return std::nullopt;
  return it->second;
}

void SearchServer::stop() {
  // Without its control socket the server ends, and its searches with it.
  if (control_ >= 0) ::close(control_);
  control_ = -1;
  if (pid_ <= 0) return;
  if (pidfd_ >= 0) {
    pollfd p{pidfd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kReapWait.count())) <= 0) ::kill(pid_, SIGKILL);
    ::poll(&p, 1, static_cast<int>(kReapWait.count()));
    ::waitpid(pid_, nullptr, WNOHANG);
    ::close(pidfd_);
  } else {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pidfd_ = -1;
  pid_ = -1;
}

class BackendSearcher final : public DeviceSearcher {
 public:
  std::vector<std::string> backends() override { return configuredBackends(saneConfigPath()); }
  void run(const std::vector<std::string>& backends, const std::vector<std::string>& first,
           const std::function<void(BackendAnswer)>& answer,
           const std::atomic<bool>& stop) override;
};

// Where a search's configuration folders go: the user's runtime folder, in
// memory on a desktop, so that 80 folders made and removed per search cost
// no disk writes; else $TMPDIR or /tmp.
std::string scratchFolder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* dir = pathFromEnvironment(name);
    struct stat st;
    if (dir && *dir == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  }
  return "/tmp";
}

// Starts the search of one backend through the server.
bool start(SearchServer& server, Search& s, const std::string& configRoot,
           const std::string& configPath, Clock::time_point deadline) {
  // A configuration folder that enables this backend alone, searched before
  // the user's folders, where the backend still finds its own .conf file:
  // its dll.conf lists the backend, its empty dll.d is the first SANE finds.
  const std::string own = configRoot + "/" + s.backend;
  std::error_code ec;
  fs::create_directories(own + "/dll.d", ec);
  if (ec) return false;
  {
    // Under a file size limit the write fails instead of ending the host.
    const FileSizeSignalHold hold;
    std::ofstream conf(own + "/dll.conf");
    conf << s.backend << '\n';
    conf.close();
    if (!conf) return false;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t pid = server.fork(own + ":" + configPath, pipeFds[1], deadline);
  ::close(pipeFds[1]);
  if (pid <= 0) {
    ::close(pipeFds[0]);
    return false;
  }
  s.pid = pid;
  s.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  s.reply = pipeFds[0];
  return true;
}

// Ends the search process, whatever it is doing, and all it started.
void end(Search& s) {
  if (s.reply >= 0) ::close(s.reply);
  s.reply = -1;
  if (s.pidfd >= 0) {
    pollfd p{s.pidfd, POLLIN, 0};
    // Still there, so its pid and group are still its own.
    if (::poll(&p, 1, 0) == 0) {
      ::kill(-s.pid, SIGKILL);
      ::syscall(SYS_pidfd_send_signal, s.pidfd, SIGKILL, nullptr, 0);
    }
    ::close(s.pidfd);
  }
  s.pidfd = -1;
  s.pid = -1;
}

// Why a search process whose reply ended early did not answer.
std::string howItEnded(SearchServer& server, const Search& s) {
  const auto status = server.endOf(s.pid, Clock::now() + kReapWait);
  if (!status) return "closed its reply without answering";
  if (WIFEXITED(*status))
    return "ended with status " + std::to_string(WEXITSTATUS(*status)) + " without answering";
  if (WIFSIGNALED(*status)) return std::string("crashed (") + ::strsignal(WTERMSIG(*status)) + ")";
  return "ended without answering";
}

void BackendSearcher::run(const std::vector<std::string>& backends,
                          const std::vector<std::string>& first,
                          const std::function<void(BackendAnswer)>& answer,
                          const std::atomic<bool>& stop) {
  const auto limit = discoveryLimit();
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(limit);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t most = std::clamp(cores * kSearchesPerCore, kMinSearches, kMaxSearches);
  const std::string configPath = saneConfigPath();

  std::string root = scratchFolder() + "/eztw32-search-XXXXXX";
  if (!::mkdtemp(root.data())) {
    for (const auto& b : backends)
      answer(
          {b, false, {}, std::string("no folder for its configuration: ") + std::strerror(errno)});
    return;
  }

  // The user's own devices' backends start first, so that those show at
  // once; then those that were slowest last time: they mostly wait on
  // networks, and the quick ones fill the other places meanwhile.
  std::map<std::string, double> times = loadBackendTimes();
  auto rank = [&](const std::string& b) {
    const auto own = std::find(first.begin(), first.end(), b);
    const auto t = times.find(b);
    return std::pair(own - first.begin(), -(t == times.end() ? 0 : t->second));
  };
  std::vector<std::string> order = backends;
  std::stable_sort(order.begin(), order.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  auto took = [&](const Search& s) {
    times[s.backend] = std::chrono::duration<double, std::milli>(Clock::now() - s.started).count();
  };

  SearchServer server;
  if (!server.start(engineExecutable())) {
    for (const auto& b : backends)
      answer({b, false, {}, "the search process could not be started"});
    std::error_code ec;
    fs::remove_all(root, ec);
    return;
  }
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
      if (!start(server, s, root, configPath, deadline)) {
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
    server.drain();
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
        fail(s, howItEnded(server, s));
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

std::vector<std::string> configuredBackends(const std::string& configPath) {
  std::vector<std::string> out;
  const auto dirs = splitPath(configPath);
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
