// SPDX-License-Identifier: MIT
// Device search: SANE's configuration read the way SANE reads it, the
// search processes' answers read without trusting them, and searches over
// backends that answer at once, slowly, never, or crash; the list of the
// last search shown at once and replaced as the backends answer.
#include <dirent.h>
#include <eztw32_abi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "backend_search.h"
#include "device_cache.h"
#include "device_directory.h"
#include "sane_env.h"
#include "search_protocol.h"

using namespace eztwtest;
using namespace std::chrono_literals;

namespace {

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(SaneConfiguration, FoldersFollowSanesOwnRule) {
  const char* saved = std::getenv("SANE_CONFIG_DIR");
  const std::string keep = saved ? saved : "";
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, ".:/etc/sane.d"},
      {"/a", "/a"},
      {"/a:/b", "/a:/b"},
      {"/a:", "/a:.:/etc/sane.d"},  // a trailing colon keeps SANE's defaults
  };
  for (const auto& [value, path] : cases) {
    if (value)
      ::setenv("SANE_CONFIG_DIR", value, 1);
    else
      ::unsetenv("SANE_CONFIG_DIR");
    EXPECT_EQ(eztw::saneConfigPath(), path) << (value ? value : "(unset)");
  }
  if (saved) ::setenv("SANE_CONFIG_DIR", keep.c_str(), 1);
}

TEST(SaneConfiguration, BackendsAsTheDllBackendReadsThem) {
  SaneEnv env;
  const fs::path a = env.path("a"), b = env.path("b"), c = env.path("c");
  fs::create_directories(a);
  // b has the first dll.d; c's dll.d is never read; b's dll.conf is the first.
  write(b / "dll.d" / "extras", "net\n  # off\nepson2 # trailing comment\n");
  write(b / "dll.d" / ".hidden", "hidden\n");
  write(b / "dll.d" / "extras~", "backup\n");
  write(b / "dll.conf", "# comment\n  test\n\"quoted\"\npixma\nnet\nbad/name\n..\n\n#pixma\n");
  write(c / "dll.d" / "more", "never\n");
  write(c / "dll.conf", "never2\n");
  const std::vector<std::string> expected = {"net", "epson2", "test", "quoted", "pixma"};
  EXPECT_EQ(eztw::configuredBackends(a.string() + ":" + b.string() + ":" + c.string()), expected);
  // Without a dll.d anywhere, dll.conf alone.
  EXPECT_EQ(eztw::configuredBackends(a.string() + ":" + c.string() + "/dll.d"),
            std::vector<std::string>{});
  EXPECT_EQ(eztw::configuredBackends(c.string()), (std::vector<std::string>{"never", "never2"}));
}

// What a search process writes for two devices and its end.
std::string goodReply() {
  using namespace eztw::search;
  return deviceRecord("test:0", "Noname", "frontend-tester", "virtual device") +
         deviceRecord("test:1", "Noname", nullptr, "virtual device") + endRecord(0);
}

TEST(SearchReply, ReadWholeHoweverItIsCut) {
  const std::string reply = goodReply();
  for (std::size_t cut = 1; cut <= reply.size(); ++cut) {
    eztw::search::ReplyReader r;
    for (std::size_t at = 0; at < reply.size(); at += cut)
      ASSERT_TRUE(r.append(reply.data() + at, std::min(cut, reply.size() - at))) << cut;
    ASSERT_TRUE(r.ended()) << cut;
    EXPECT_EQ(r.status(), 0);
    ASSERT_EQ(r.devices().size(), 2u);
    EXPECT_EQ(r.devices()[0].name, "test:0");
    EXPECT_EQ(r.devices()[0].model, "frontend-tester");
    EXPECT_EQ(r.devices()[1].model, "");
  }
}

TEST(SearchReply, RefusesWhatIsNotAnAnswer) {
  using namespace eztw::search;
  const std::pair<const char*, std::string> cases[] = {
      {"unknown record", std::string("X") + '\0'},
      {"status not a number", std::string("E12a") + '\0'},
      {"negative status", std::string("E-1") + '\0'},
      {"bytes after the end", endRecord(0) + "D"},
      {"device without a name", deviceRecord("", "v", "m", "t")},
      {"field beyond its limit", "D" + std::string(kMaxField + 2, 'x')},
      {"reply beyond its limit", std::string(kMaxReplyBytes + 1, 'D')},
  };
  for (const auto& [what, bytes] : cases) {
    ReplyReader r;
    r.append(bytes.data(), bytes.size());
    EXPECT_TRUE(r.corrupt()) << what;
    EXPECT_FALSE(r.ended() && !r.corrupt()) << what;
  }
}

// Processes whose parent is this one.
int childProcesses() {
  int n = 0;
  const std::string self = std::to_string(::getpid());
  DIR* d = ::opendir("/proc");
  while (const dirent* e = d ? ::readdir(d) : nullptr) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const auto close = line.rfind(')');
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == self) ++n;
  }
  if (d) ::closedir(d);
  return n;
}

// A SANE configuration that enables the given backends, in front of the
// test's copy of the distribution's (so the test backend finds its test.conf).
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = SaneEnv::configDir() / "sane";
    ::setenv("EZTW32_DISCOVERY_TIMEOUT", "8", 1);
    // Slow enough that the others answer first even on a loaded machine.
    ::setenv("EZTW32_TEST_SLOW_MS", "3000", 1);
  }
  void TearDown() override {
    ::setenv("SANE_CONFIG_DIR", base_.c_str(), 1);
    ::unsetenv("EZTW32_DISCOVERY_TIMEOUT");
  }
  void enable(const std::vector<std::string>& backends) {
    std::string list;
    for (const auto& b : backends) list += b + "\n";
    write(env_.path("conf") / "dll.conf", list);
    fs::create_directories(env_.path("conf") / "dll.d");
    ::setenv("SANE_CONFIG_DIR", (env_.path("conf").string() + ":" + base_.string()).c_str(), 1);
  }

  SaneEnv env_;
  fs::path base_;
};

struct Answered {
  eztw::BackendAnswer answer;
  std::chrono::duration<double> after;
};

TEST_F(Search, EachBackendAnswersForItselfAndFailuresCostOnlyTheirOwn) {
  enable({"slowlist", "hanglist", "crashlist", "faillist", "test", "fastlist"});
  auto searcher = eztw::makeBackendSearcher();
  const auto backends = searcher->backends();
  ASSERT_EQ(backends.size(), 6u);
  std::vector<Answered> got;
  const auto start = std::chrono::steady_clock::now();
  const std::atomic<bool> never{false};
  searcher->run(
      backends, {},
      [&](eztw::BackendAnswer a) {
        got.push_back({std::move(a), std::chrono::steady_clock::now() - start});
      },
      never);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(got.size(), backends.size());
  auto find = [&](const std::string& b) -> const Answered& {
    for (const auto& g : got)
      if (g.answer.backend == b) return g;
    ADD_FAILURE() << b << " never answered";
    return got.front();
  };
  auto names = [](const eztw::BackendAnswer& a) {
    std::vector<std::string> out;
    for (const auto& d : a.devices) out.push_back(d.name);
    return out;
  };
  // Names as SANE's dll backend gives them.
  EXPECT_EQ(names(find("test").answer), (std::vector<std::string>{"test:0", "test:1"}));
  EXPECT_EQ(names(find("fastlist").answer), std::vector<std::string>{"fastlist:0"});
  EXPECT_EQ(names(find("slowlist").answer), std::vector<std::string>{"slowlist:0"});
  ASSERT_FALSE(find("test").answer.devices.empty());
  EXPECT_EQ(find("test").answer.devices[0].vendor, "Noname");
  // The fast ones do not wait for the slow one, listed first as it is.
  EXPECT_LT(find("test").after, find("slowlist").after);
  EXPECT_LT(find("fastlist").after, find("slowlist").after);
  for (const char* b : {"hanglist", "crashlist"}) {
    EXPECT_FALSE(find(b).answer.answered) << b;
    EXPECT_TRUE(find(b).answer.devices.empty()) << b;
  }
  // SANE's dll backend reports a backend whose search fails as one
  // without devices; so does the search.
  EXPECT_TRUE(find("faillist").answer.answered);
  EXPECT_TRUE(find("faillist").answer.devices.empty());
  EXPECT_NE(find("hanglist").answer.failure.find("did not answer within 8 s"), std::string::npos)
      << find("hanglist").answer.failure;
  EXPECT_NE(find("crashlist").answer.failure.find("crashed"), std::string::npos)
      << find("crashlist").answer.failure;
  // The hang costs the deadline, not more; every search process is gone.
  EXPECT_LT(took.count(), 8 + 5);
  EXPECT_EQ(childProcesses(), 0);
}

TEST_F(Search, EveryBackendFailingIsAnErrorAndNotKept) {
  enable({"crashlist"});
  EXPECT_EQ(TWAIN_GetSourceList(), 0);
  EXPECT_EQ(TWAIN_LastErrorCode(), 17);
  char name[256] = {};
  EXPECT_EQ(TWAIN_GetDefaultSourceName(name), 0);
  EXPECT_EQ(TWAIN_LastErrorCode(), 17);
  // The failure was not kept: once a backend answers, the list is there.
  enable({"crashlist", "test"});
  ASSERT_EQ(TWAIN_GetSourceList(), 1);
  ASSERT_EQ(TWAIN_GetNextSourceName(name), 1);
  EXPECT_STREQ(name, "Noname frontend-tester (test:0)");
  TWAIN_UnloadSourceManager();
}

// The distribution's configuration: every backend is searched, none of
// them in this process.
TEST_F(Search, BackendsNeverLoadInTheHost) {
  ::setenv("SANE_CONFIG_DIR", base_.c_str(), 1);
  ASSERT_EQ(TWAIN_GetSourceList(), 1);
  char name[256] = {};
  ASSERT_EQ(TWAIN_GetNextSourceName(name), 1);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) EXPECT_EQ(line.find("libsane-"), std::string::npos) << line;
  TWAIN_UnloadSourceManager();
  EXPECT_EQ(childProcesses(), 0);
}

template <typename Pred>
bool waitFor(Pred done, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

const eztw::DirectoryView::Entry* entry(const eztw::DirectoryView& v, const std::string& name) {
  for (const auto& e : v.devices)
    if (e.info.name == name) return &e;
  return nullptr;
}

TEST_F(Search, LastSeenDevicesShowAtOnceAndAreReplacedAsBackendsAnswer) {
  enable({"test", "slowlist"});
  eztw::saveCachedDevices({{{"test:0", "Noname", "frontend-tester", "virtual device"},
                            {"slowlist:9", "Search", "gone", "virtual device"},
                            {"gone:0", "Old", "Scanner", "flatbed"}},
                           1234567890});
  eztw::DeviceDirectory directory;
  directory.useSearcher(eztw::makeBackendSearcher(), true);
  directory.startSearch(false);
  const eztw::DirectoryView first = directory.view();
  EXPECT_TRUE(first.searching);
  EXPECT_EQ(first.total, 2);
  EXPECT_EQ(first.lastSeenAt, 1234567890);
  // The slow backend cannot have answered yet; whatever has not answered
  // shows as last seen.
  ASSERT_TRUE(entry(first, "slowlist:9") && entry(first, "gone:0"));
  EXPECT_TRUE(entry(first, "slowlist:9")->lastSeen);
  EXPECT_TRUE(entry(first, "gone:0")->lastSeen);
  if (const auto* t = entry(first, "test:0"); t && t->lastSeen) {
    EXPECT_EQ(first.answered, 0);
  }

  // The test backend answers first: its devices are fresh, the slow one's
  // last-seen device stays until it answers.
  ASSERT_TRUE(waitFor([&] { return directory.view().answered >= 1; }));
  const eztw::DirectoryView middle = directory.view();
  if (middle.searching) {
    ASSERT_TRUE(entry(middle, "test:1"));
    EXPECT_FALSE(entry(middle, "test:1")->lastSeen);
    ASSERT_TRUE(entry(middle, "slowlist:9"));
    EXPECT_TRUE(entry(middle, "slowlist:9")->lastSeen);
  }

  ASSERT_TRUE(waitFor([&] { return !directory.searching(); }));
  const eztw::DirectoryView done = directory.view();
  std::vector<std::string> names;
  for (const auto& e : done.devices) {
    names.push_back(e.info.name);
    EXPECT_FALSE(e.lastSeen) << e.info.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"test:0", "test:1", "slowlist:0"}));
  // Kept for the next run, with its time.
  const auto cached = eztw::loadCachedDevices();
  ASSERT_TRUE(cached);
  EXPECT_GT(cached->foundAt, 1234567890);
  ASSERT_EQ(cached->devices.size(), 3u);
  EXPECT_EQ(cached->devices[2].name, "slowlist:0");
}

// A search ended early (its dialog closed) has not heard the slow
// backend: the list of the last search stays as it was.
TEST_F(Search, ASearchEndedEarlyLeavesTheLastListAlone) {
  enable({"test", "slowlist"});
  const eztw::CachedDevices before{{{"test:0", "Noname", "frontend-tester", "virtual device"},
                                    {"slowlist:9", "Search", "slow", "virtual device"}},
                                   1234567890};
  eztw::saveCachedDevices(before);
  {
    eztw::DeviceDirectory directory;
    directory.useSearcher(eztw::makeBackendSearcher(), true);
    directory.startSearch(false);
    ASSERT_TRUE(waitFor([&] { return directory.view().answered >= 1; }));
    ASSERT_TRUE(directory.view().searching);
  }
  const auto cached = eztw::loadCachedDevices();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->foundAt, before.foundAt);
  ASSERT_EQ(cached->devices.size(), 2u);
  EXPECT_EQ(cached->devices[1].name, "slowlist:9");
}

TEST(DeviceCache, UnusualTextsSurviveAndStrangeFilesAreIgnored) {
  SaneEnv env;
  const eztw::DeviceInfo odd{"net:host:tab\there", "Back\\slash", "new\nline", ""};
  eztw::saveCachedDevices({{odd}, 42});
  auto back = eztw::loadCachedDevices();
  ASSERT_TRUE(back);
  ASSERT_EQ(back->devices.size(), 1u);
  EXPECT_EQ(back->devices[0].name, odd.name);
  EXPECT_EQ(back->devices[0].vendor, odd.vendor);
  EXPECT_EQ(back->devices[0].model, odd.model);
  const fs::path file = fs::path(std::getenv("XDG_CACHE_HOME")) / "eztw32" / "devices";
  for (const std::string& junk :
       {std::string("not ours\n"), std::string("eztw32-devices 1 5\na\tb\n"),
        std::string("eztw32-devices 1 5\na\\q\tb\tc\td\n")}) {
    write(file, junk);
    EXPECT_FALSE(eztw::loadCachedDevices()) << junk;
  }
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_FALSE(eztw::loadCachedDevices());  // returns at once: a FIFO is not read
  fs::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  SaneEnv::configDir();
  // The search backends, found by SANE's dll backend through this variable,
  // and the engine, which is not beside this program.
  eztwtest::findBackendsIn(SEARCH_BACKEND_DIR);
  ::setenv("EZTW32_ENGINE", ENGINE_PATH, 1);
  TWAIN_SetHideUI(1);
  TWAIN_SuppressErrorMessages(1);
  return RUN_ALL_TESTS();
}
