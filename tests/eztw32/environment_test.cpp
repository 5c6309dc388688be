// SPDX-License-Identifier: MIT
// What the library takes from the environment: deadlines read as seconds
// within a sane range, unusable values falling back to the default with one
// line in the log, and paths ignored in a privileged process (the setuid
// case itself runs in the engine tests, which start a real host).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "environment.h"
#include "log.h"

namespace fs = std::filesystem;
using namespace eztw;

namespace {

// One row of the timeout table: the variable's text and the seconds parseTimeoutSeconds should
// give for it.
struct TimeoutCase {
  const char* text;
  std::optional<double> seconds;  // nullopt: unusable, the default applies
};

class Timeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(Timeout, ParsedAsClampedSeconds) {
  const TimeoutCase& c = GetParam();
  const auto got = parseTimeoutSeconds(c.text);
  // Usable and unusable must agree before values are compared, so an empty optional is never
  // dereferenced; the quoted text names the failing row.
  ASSERT_EQ(got.has_value(), c.seconds.has_value()) << '"' << c.text << '"';
  if (got) {
    EXPECT_DOUBLE_EQ(*got, *c.seconds) << '"' << c.text << '"';
  }
}

// The rows fix the range: "0.01" and "0" rise to 0.1 and "1e10" falls to 86400. "1e999", the
// infinities, NaN, negatives, empty text, a unit suffix and a decimal comma are unusable. Spaces
// around the number are accepted.
INSTANTIATE_TEST_SUITE_P(
    Values, Timeout,
    ::testing::Values(TimeoutCase{"30", 30.0}, TimeoutCase{"2.5", 2.5}, TimeoutCase{" 7", 7.0},
                      TimeoutCase{"7 ", 7.0}, TimeoutCase{"0.1", 0.1}, TimeoutCase{"0.01", 0.1},
                      TimeoutCase{"0", 0.1}, TimeoutCase{"86400", 86400.0},
                      TimeoutCase{"1e10", 86400.0}, TimeoutCase{"1e999", std::nullopt},
                      TimeoutCase{"inf", std::nullopt}, TimeoutCase{"-inf", std::nullopt},
                      TimeoutCase{"infinity", std::nullopt}, TimeoutCase{"nan", std::nullopt},
                      TimeoutCase{"-1", std::nullopt}, TimeoutCase{"-0.5", std::nullopt},
                      TimeoutCase{"", std::nullopt}, TimeoutCase{"abc", std::nullopt},
                      TimeoutCase{"10s", std::nullopt}, TimeoutCase{"1,5", std::nullopt}));

// A missing file reads as empty text, so a log that was never written fails the counts below
// instead of throwing.
std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  // Searching again from one past each match also counts overlapping matches.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(TimeoutFromEnvironment, UnusableValueGivesTheDefaultAndOneLogLine) {
  // The pid in the name keeps two runs at once from sharing a directory.
  const fs::path dir =
      fs::temp_directory_path() / ("eztw32-settings-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path before = fs::current_path();
  // The test reads the log as eztw32.log in the working directory, so it moves there first.
  fs::current_path(dir);
  setLogging(true);
  const char* v = "EZTW32_TEST_TIMEOUT";
  ::unsetenv(v);
  EXPECT_EQ(timeoutFromEnvironment(v, 42), 42);
  ::setenv(v, "12.5", 1);
  EXPECT_EQ(timeoutFromEnvironment(v, 42), 12.5);
  ::setenv(v, "nan", 1);
  // Three reads of the same bad value must still leave only one log line.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(timeoutFromEnvironment(v, 42), 42);
  ::setenv(v, "-3", 1);
  EXPECT_EQ(timeoutFromEnvironment(v, 42), 42);
  // A repeated "-3" is not logged again, but it differs from "nan" and so gets its own line.
  EXPECT_EQ(timeoutFromEnvironment(v, 42), 42);
  ::unsetenv(v);
  setLogging(false);
  const std::string log = readAll(dir / "eztw32.log");
  EXPECT_EQ(countOf(log, "EZTW32_TEST_TIMEOUT=\"nan\""), 1) << log;
  EXPECT_EQ(countOf(log, "EZTW32_TEST_TIMEOUT=\"-3\""), 1) << log;
  // There are two lines in all: the unset variable and the usable 12.5 log nothing.
  EXPECT_EQ(countOf(log, "EZTW32_TEST_TIMEOUT"), 2) << log;
  // Only EXPECTs run above, so the cleanup is always reached; the old working directory comes back
  // before this one is removed.
  fs::current_path(before);
  fs::remove_all(dir);
}

TEST(PathFromEnvironment, ReadsTheVariableInAPlainProcess) {
  ::setenv("EZTW32_TEST_PATH", "/opt/somewhere", 1);
  ASSERT_NE(pathFromEnvironment("EZTW32_TEST_PATH"), nullptr);
  EXPECT_STREQ(pathFromEnvironment("EZTW32_TEST_PATH"), "/opt/somewhere");
  ::unsetenv("EZTW32_TEST_PATH");
  // Once the variable is unset, the function gives null, not an empty path.
  EXPECT_EQ(pathFromEnvironment("EZTW32_TEST_PATH"), nullptr);
}

}  // namespace
