// SPDX-License-Identifier: MIT
// The engine's SANE: which library serves each name, against the real test
// backend, SANE's own libsane and the faulty backend the tests build. Each
// case runs in a child process of its own, since what a process has loaded
// is what is checked.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "sane_env.h"
#include "sane_library.h"

namespace {

using eztw::engine::SaneRouter;
using eztwtest::SaneEnv;

// Whether this process maps a file whose path holds `part`.
bool maps(const std::string& part) {
  std::ifstream in("/proc/self/maps");
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

constexpr const char* kDll = "/libsane.so.";
constexpr const char* kTestBackend = "/libsane-test.so.";

// Runs `body` in a child; its failures come back as the child's status.
void inChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Reads one whole frame from an open device; its byte count.
long readFrame(const SaneRouter::Device& d) {
  if (d.api->start(d.handle) != SANE_STATUS_GOOD) return -1;
  SANE_Byte buf[65536];
  long total = 0;
  for (;;) {
    SANE_Int got = 0;
    const SANE_Status st = d.api->read(d.handle, buf, sizeof buf, &got);
    if (st == SANE_STATUS_EOF) return total;
    if (st != SANE_STATUS_GOOD) return -1;
    total += got;
  }
}

TEST(SaneRouter, ABackendsDeviceOpensThroughItsOwnLibraryAlone) {
  SaneEnv env;
  inChild([] {
    SaneRouter sane;
    SaneRouter::Device d;
    ASSERT_EQ(sane.open("test:0", d), SANE_STATUS_GOOD);
    EXPECT_TRUE(maps(kTestBackend));
    EXPECT_FALSE(maps(kDll)) << "libsane was loaded for a device its backend serves alone";
    SANE_Parameters p{};
    ASSERT_EQ(d.api->getParameters(d.handle, &p), SANE_STATUS_GOOD);
    EXPECT_EQ(readFrame(d), static_cast<long>(p.bytes_per_line) * p.lines);
    // A device list needs the dll backend, which would start the test
    // backend a second time under the open device: refused until it closes.
    const SANE_Device** list = nullptr;
    EXPECT_EQ(sane.getDevices(&list, SANE_FALSE), SANE_STATUS_DEVICE_BUSY);
    sane.close(d);
    ASSERT_EQ(sane.getDevices(&list, SANE_FALSE), SANE_STATUS_GOOD);
    EXPECT_TRUE(maps(kDll));
    bool listed = false;
    for (int i = 0; list && list[i]; ++i) listed = listed || std::string(list[i]->name) == "test:0";
    EXPECT_TRUE(listed) << "names are the dll backend's, backend:device";
    // From here on the dll backend serves every name.
    ASSERT_EQ(sane.open("test:1", d), SANE_STATUS_GOOD);
    EXPECT_GT(readFrame(d), 0);
    sane.close(d);
    sane.exit();
  });
}

// Names that only the dll backend resolves, and one that names no device.
struct Name {
  const char* label;
  const char* name;
  SANE_Status status;
  bool throughDll;
};

class Names : public ::testing::TestWithParam<Name> {};

TEST_P(Names, ResolveAsTheDllBackendDoes) {
  SaneEnv env;
  const auto aliases = SaneEnv::configDir() / "sane" / "dll.aliases";
  std::ofstream(aliases)
      << "# aliases of the tests\nalias \"test:front\" test:0\nalias Virtual test:1\n";
  const Name n = GetParam();
  inChild([&] {
    SaneRouter sane;
    SaneRouter::Device d;
    ASSERT_EQ(sane.open(n.name, d), n.status);
    EXPECT_EQ(maps(kDll), n.throughDll);
    if (n.status == SANE_STATUS_GOOD) {
      EXPECT_GT(readFrame(d), 0);
      sane.close(d);
    }
    sane.exit();
  });
  std::filesystem::remove(aliases);
}

INSTANTIATE_TEST_SUITE_P(
    Aliases, Names,
    ::testing::Values(Name{"AliasLikeADeviceName", "test:front", SANE_STATUS_GOOD, true},
                      Name{"Alias", "Virtual", SANE_STATUS_GOOD, true},
                      Name{"BackendAlone", "test", SANE_STATUS_GOOD, true},  // its first device
                      Name{"NoSuchBackend", "nosuchbackend:0", SANE_STATUS_INVAL, true}),
    [](const auto& info) { return std::string(info.param.label); });

// Without aliases the same backend name is loaded from LD_LIBRARY_PATH first,
// where the dll backend looks too: the faulty backend the tests build.
TEST(SaneRouter, FindsABackendWhereTheDllBackendLooks) {
  SaneEnv env;
  inChild([] {
    SaneRouter sane;
    SaneRouter::Device d;
    ASSERT_EQ(sane.open("faulty:thread-reader", d), SANE_STATUS_GOOD);
    EXPECT_TRUE(maps("/libsane-faulty.so."));
    EXPECT_FALSE(maps(kDll));
    sane.close(d);
    sane.exit();
  });
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::ofstream(SaneEnv::configDir() / "sane" / "dll.conf") << "test\nfaulty\n";
  eztwtest::findBackendsIn(FAULTY_BACKEND_DIR);
  return RUN_ALL_TESTS();
}
