// SPDX-License-Identifier: MIT
// Test helper: our loopback eSCL scanner (escl/escl_server.py) in a process
// of its own, and a SANE configuration of this process in which SANE's
// airscan backend is the only backend and knows that scanner by its URL.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace eztwtest {

// One scanner per process: SANE reads airscan.conf once, when it starts.
class EsclScanner {
 public:
  // The SANE device name airscan gives the scanner listed as "Loopback".
  static constexpr const char* kDevice = "airscan:e0:Loopback";

  EsclScanner() {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/eztw32-escl-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fs::create_directories(dir_ / "sane");
    fs::create_directories(dir_ / "xdg");
    const std::string server = ESCL_SERVER, python = PYTHON3;
    const std::string portFile = (dir_ / "port").string(),
                      scenario = (dir_ / "scenario.json").string(),
                      log = (dir_ / "requests.log").string();
    const std::string parent = std::to_string(::getpid());
    const char* argv[] = {python.c_str(), server.c_str(),   "--port-file", portFile.c_str(),
                          "--scenario",   scenario.c_str(), "--log",       log.c_str(),
                          "--parent",     parent.c_str(),   nullptr};
    if (::posix_spawn(&pid_, python.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0)
      pid_ = 0;
    // A loaded machine starts Python slowly: wait generously for the port.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid_ && port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(portFile);
      if (!(in >> port_)) port_ = 0;
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // airscan alone: no other backend probes its buses, and its own network
    // discovery is off, so the one device is the one listed here.
    std::ofstream(dir_ / "sane" / "dll.conf") << "airscan\n";
    std::ofstream(dir_ / "sane" / "airscan.conf")
        << "[devices]\n\"Loopback\" = http://127.0.0.1:" << port_ << "/eSCL/, eSCL\n"
        << "[options]\ndiscovery = disable\nws-discovery = off\n";
    ::setenv("SANE_CONFIG_DIR", (dir_ / "sane").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "xdg").c_str(), 1);
    setScenario();
  }
  ~EsclScanner() {
    if (pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  EsclScanner(const EsclScanner&) = delete;
  EsclScanner& operator=(const EsclScanner&) = delete;

  bool running() const { return pid_ != 0 && port_ != 0; }

  // What the scanner plays from now on; see escl_server.py. Each call loads
  // the feeder again with `pages` sheets, even when nothing else changed.
  void setScenario(const std::string& fault = "none", int pages = 3, int busyCount = 2) {
    std::ostringstream json;
    json << "{\"fault\": \"" << fault << "\", \"pages\": " << pages
         << ", \"busy_count\": " << busyCount << ", \"generation\": " << ++generation_ << "}\n";
    const auto tmp = dir_ / "scenario.json.tmp";
    std::ofstream(tmp) << json.str();
    std::filesystem::rename(tmp, dir_ / "scenario.json");
  }

  // The requests the scanner answered since the last mark(), one
  // "METHOD path status" a line.
  std::string requests() const {
    std::ifstream in(dir_ / "requests.log");
    std::ostringstream s;
    s << in.rdbuf();
    const std::string all = s.str();
    return all.size() > mark_ ? all.substr(mark_) : std::string();
  }
  void mark() { mark_ += requests().size(); }
  // How many lines of the request log contain `what`.
  int count(const std::string& what) const {
    std::istringstream in(requests());
    int n = 0;
    for (std::string line; std::getline(in, line);)
      if (line.find(what) != std::string::npos) ++n;
    return n;
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = 0;
  int port_ = 0;
  int generation_ = 0;
  std::size_t mark_ = 0;
};

}  // namespace eztwtest
