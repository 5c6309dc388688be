// SPDX-License-Identifier: MIT
// The library against a network scanner: SANE's airscan backend driving our
// loopback eSCL scanner (escl/escl_server.py), as it drives a real one.
// scanimage on the same device says what the right pixels are.
#include <gtest/gtest.h>
#include <quillmere/eztw32fu.h>

#include <chrono>
#include <string>
#include <vector>

#include "escl_env.h"
#include "library_fixture.h"
#include "sane_env.h"

using namespace eztwtest;

namespace {

using Clock = std::chrono::steady_clock;

// TWAIN codes the tests read.
enum PixelType : int { kGrey = 1, kColour = 2 };
enum Units : int { kInches = 0, kMillimetres = 6 };
enum SaveFormat : int { kBmp = 2 };
enum LastError : int {
  kNoError = 0,
  kBusy = 4,
  kPaperJam = 5,
  kFeederEmpty = 6,
  kIoError = 8,
  kDriverStopped = 17,
};
enum Condition : int { kPaperJamCondition = 20, kNoMedia = 29 };

class Network : public LibraryTest {
 protected:
  static void SetUpTestSuite() {
    scanner_ = new EsclScanner;
    LibraryTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    LibraryTest::TearDownTestSuite();
    delete scanner_;
    scanner_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(scanner_->running()) << "the loopback eSCL scanner did not start";
    LibraryTest::SetUp();
    scanner_->setScenario();
    scanner_->mark();
  }
  void TearDown() override {
    LibraryTest::TearDown();
    eztw32_SetCurrentUnits(kInches);
  }

  EsclScanner& scanner() { return *scanner_; }

  // Opens the scanner with its flatbed or feeder, a mode, a resolution and
  // an area in millimetres. The source comes first: airscan sets the whole
  // area of a source when it is chosen.
  // The feeder batch the test wrote as ours1.bmp .. oursN.bmp (colour,
  // 75 dpi, 100 x 80 mm) against scanimage's batch of the same feed, page by
  // page; scanimage's pages for further checks.
  std::vector<fs::path> sameAsScanimageBatch(int pages) {
    scanner().setScenario("none", pages);
    const auto peer =
        scanimage("--source ADF --mode Color --resolution 75 -l 0 -t 0 -x 100 -y 80", true);
    EXPECT_EQ(peer.size(), std::size_t(pages));
    for (int i = 0; i < pages && i < static_cast<int>(peer.size()); ++i)
      EXPECT_EQ(differingPixels(files.path("ours" + std::to_string(i + 1) + ".bmp"), peer[i]), 0)
          << "page " << i + 1;
    return peer;
  }
  void openWith(bool feeder, int pixelType, int dpi, double l, double t, double w, double h) {
    ASSERT_TRUE(eztw32_OpenSource(EsclScanner::kDevice)) << "last error " << eztw32_LastErrorCode();
    ASSERT_TRUE(eztw32_SelectFeeder(feeder));
    ASSERT_GT(eztw32_SetCurrentPixelType(pixelType), 0);
    ASSERT_GT(eztw32_SetCurrentResolution(dpi), 0);
    ASSERT_GT(eztw32_SetCurrentUnits(kMillimetres), 0);
    ASSERT_TRUE(eztw32_SetImageLayout(l, t, l + w, t + h));
    eztw32_SetCurrentUnits(kInches);
  }

  // scanimage's pages of the same device: one file, or with `batch` the
  // feeder's pages as peer1.png, peer2.png, ...
  std::vector<fs::path> scanimage(const std::string& args, bool batch = false) {
    const std::string device = std::string("-d '") + EsclScanner::kDevice + "' ";
    std::vector<fs::path> pages;
    if (batch) {
      const auto [rc, text] = run("cd '" + files.dir().string() + "' && scanimage " + device +
                                  args + " --format=png --batch=peer%d.png");
      EXPECT_NE(text.find("pages scanned"), std::string::npos) << text;
      for (int i = 1; fs::exists(files.path("peer" + std::to_string(i) + ".png")); ++i)
        pages.push_back(files.path("peer" + std::to_string(i) + ".png"));
    } else {
      const fs::path out = files.path("peer.png");
      const auto [rc, text] =
          run("scanimage " + device + args + " --format=png -o '" + out.string() + "'");
      EXPECT_EQ(rc, 0) << text;
      pages.push_back(out);
    }
    return pages;
  }

  // No scan left a file behind in the test's folder.
  void expectNoFiles() {
    for (const auto& e : fs::directory_iterator(files.dir()))
      ADD_FAILURE() << "left behind: " << e.path();
  }

  // A scratch folder per test. (Not SaneEnv: that one sets up a SANE
  // configuration of its own.)
  struct Scratch {
    Scratch() {
      char tmpl[] = "/tmp/eztw32-escl-files-XXXXXX";
      dir_ = ::mkdtemp(tmpl);
    }
    ~Scratch() {
      std::error_code ec;
      fs::remove_all(dir_, ec);
    }
    fs::path path(const std::string& name) const { return dir_ / name; }
    const fs::path& dir() const { return dir_; }
    fs::path dir_;
  } files;

 private:
  static EsclScanner* scanner_;
};
EsclScanner* Network::scanner_ = nullptr;

struct Flatbed {
  const char* name;
  int pixelType, dpi;
  const char* mode;  // scanimage's
  int dibDepth;
};
void PrintTo(const Flatbed& c, std::ostream* os) { *os << c.name; }
class FlatbedPages : public Network, public ::testing::WithParamInterface<Flatbed> {};

TEST_P(FlatbedPages, MatchScanimagePixelForPixel) {
  const Flatbed& c = GetParam();
  openWith(false, c.pixelType, c.dpi, 10, 20, 60, 45);
  eztw32_SetSaveFormat(kBmp);
  const fs::path ours = files.path("ours.bmp");
  ASSERT_EQ(eztw32_AcquireToFilename(0, ours.string()), 0)
      << "last error " << eztw32_LastErrorCode();
  EXPECT_EQ(eztw32_GetTwainState(), kSourceOpen);
  const int32_t h = eztw32_AcquireNative(0, 0);
  ASSERT_NE(h, 0) << "last error " << eztw32_LastErrorCode();
  EXPECT_EQ(eztw32_DIB_Depth(h), c.dibDepth);
  EXPECT_EQ(eztw32_DIB_XResolution(h), c.dpi);
  const fs::path peer = scanimage(std::string("--mode ") + c.mode + " --resolution " +
                                  std::to_string(c.dpi) + " -l 10 -t 20 -x 60 -y 45")
                            .front();
  const std::string size = identify(peer, "%wx%h");
  EXPECT_NEAR(std::stoi(identify(peer, "%w")), 60 / 25.4 * c.dpi, 1.0);
  EXPECT_EQ(identify(ours, "%wx%h"), size);
  EXPECT_EQ(std::to_string(eztw32_DIB_Width(h)) + "x" + std::to_string(eztw32_DIB_Height(h)), size);
  EXPECT_EQ(differingPixels(ours, peer), 0);
  eztw32_FreeNative(h);
  // One job per page, each deleted when its page is in.
  EXPECT_EQ(scanner().count("POST /eSCL/ScanJobs 201"), 3);
  EXPECT_EQ(scanner().count("DELETE"), 3);
}

INSTANTIATE_TEST_SUITE_P(Escl, FlatbedPages,
                         ::testing::Values(Flatbed{"Colour150", kColour, 150, "Color", 24},
                                           Flatbed{"Colour300", kColour, 300, "Color", 24},
                                           Flatbed{"Grey75", kGrey, 75, "Gray", 8},
                                           Flatbed{"Grey600", kGrey, 600, "Gray", 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// The feeder through the state loop: every page, as scanimage --batch gets
// them, and the loop ends on "no transfer ready", never on a zero handle
// (the fixture fails on the wrapper's message about one).
TEST_F(Network, FeederStateLoopGivesEveryPage) {
  const int kPages = 3;
  scanner().setScenario("none", kPages);
  openWith(true, kColour, 75, 0, 0, 100, 80);
  ASSERT_TRUE(eztw32_EnableSource(0));
  int pages = 0;
  do {
    const int32_t h = eztw32_WaitForNativeXfer(0);
    ASSERT_NE(h, 0) << "page " << pages + 1 << ", last error " << eztw32_LastErrorCode();
    ++pages;
    EXPECT_EQ(
        eztw32_DIB_WriteToBmp(h, files.path("ours" + std::to_string(pages) + ".bmp").string()), 0);
    eztw32_FreeNative(h);
  } while (eztw32_IsTransferReady() && pages < 10);
  EXPECT_EQ(pages, kPages);
  EXPECT_EQ(eztw32_GetTwainState(), kSourceEnabled);
  EXPECT_TRUE(eztw32_DisableSource());
  EXPECT_TRUE(eztw32_CloseSource());
  // The whole batch was one job on the scanner.
  EXPECT_EQ(scanner().count("POST /eSCL/ScanJobs 201"), 1);

  const auto peer = sameAsScanimageBatch(kPages);
  // Pages differ from each other: the comparison above can tell them apart.
  ASSERT_GE(peer.size(), std::size_t(2));
  EXPECT_GT(differingPixels(peer[0], peer[1]), 0);
}

// One call per page with multi-transfer, as applications commonly take a
// batch: every page, one job on the scanner from the first page to the end
// of the feed, and the last call leaves the source where the first found it.
TEST_F(Network, FeederOneCallPerPageIsOneJob) {
  const int kPages = 3;
  scanner().setScenario("none", kPages);
  openWith(true, kColour, 75, 0, 0, 100, 80);
  ASSERT_EQ(eztw32_SetMultiTransfer(1), 1);
  int pages = 0;
  do {
    const int32_t h = eztw32_AcquireNative(0, 0);
    ASSERT_NE(h, 0) << "page " << pages + 1 << ", last error " << eztw32_LastErrorCode();
    ++pages;
    EXPECT_EQ(
        eztw32_DIB_WriteToBmp(h, files.path("ours" + std::to_string(pages) + ".bmp").string()), 0);
    eztw32_FreeNative(h);
    // Between the calls the next sheet is pending: the job is not cancelled.
    if (pages < kPages) {
      EXPECT_EQ(eztw32_GetTwainState(), kTransferReady);
    }
  } while (eztw32_IsTransferReady() && pages < 10);
  EXPECT_EQ(pages, kPages);
  EXPECT_EQ(eztw32_GetTwainState(), kSourceOpen);
  EXPECT_EQ(eztw32_LastErrorCode(), kNoError);
  EXPECT_EQ(scanner().count("POST /eSCL/ScanJobs 201"), 1) << scanner().requests();
  EXPECT_TRUE(eztw32_CloseSource());

  sameAsScanimageBatch(kPages);
}

// The pages of one batch taken every way at once: a one-call acquisition,
// the state loop's wait, a file acquisition; the batch stays one job until
// the disable ends it.
TEST_F(Network, FeederMixedCallsShareOneJob) {
  scanner().setScenario("none", 5);
  openWith(true, kGrey, 75, 0, 0, 60, 40);
  ASSERT_EQ(eztw32_SetMultiTransfer(1), 1);
  const int32_t first = eztw32_AcquireNative(0, 0);
  ASSERT_NE(first, 0) << "last error " << eztw32_LastErrorCode();
  ASSERT_TRUE(eztw32_IsTransferReady());
  const int32_t second = eztw32_WaitForNativeXfer(0);
  ASSERT_NE(second, 0) << "last error " << eztw32_LastErrorCode();
  ASSERT_TRUE(eztw32_IsTransferReady());
  eztw32_SetSaveFormat(kBmp);
  ASSERT_EQ(eztw32_AcquireToFilename(0, files.path("third.bmp").string()), 0)
      << "last error " << eztw32_LastErrorCode();
  EXPECT_EQ(
      identify(files.path("third.bmp"), "%wx%h"),
      std::to_string(eztw32_DIB_Width(first)) + "x" + std::to_string(eztw32_DIB_Height(first)));
  EXPECT_TRUE(eztw32_IsTransferReady());
  EXPECT_EQ(scanner().count("POST /eSCL/ScanJobs 201"), 1) << scanner().requests();
  // Sheets are pages 1, 2, 3 of one feed: each differs from the others.
  EXPECT_EQ(eztw32_DIB_WriteToBmp(first, files.path("first.bmp").string()), 0);
  EXPECT_EQ(eztw32_DIB_WriteToBmp(second, files.path("second.bmp").string()), 0);
  EXPECT_GT(differingPixels(files.path("first.bmp"), files.path("second.bmp")), 0);
  EXPECT_GT(differingPixels(files.path("second.bmp"), files.path("third.bmp")), 0);
  eztw32_FreeNative(first);
  eztw32_FreeNative(second);
  EXPECT_TRUE(eztw32_DisableSource());
  EXPECT_EQ(eztw32_GetTwainState(), kSourceOpen);
  EXPECT_FALSE(eztw32_IsTransferReady());
}

TEST_F(Network, FeederJamAfterTheFirstPageKeepsThatPage) {
  scanner().setScenario("jam", 3);
  openWith(true, kGrey, 75, 0, 0, 50, 50);
  ASSERT_TRUE(eztw32_EnableSource(0));
  const int32_t first = eztw32_WaitForNativeXfer(0);
  ASSERT_NE(first, 0) << "last error " << eztw32_LastErrorCode();
  const int32_t width = eztw32_DIB_Width(first);
  EXPECT_NEAR(width, 50 / 25.4 * 75, 1.0);
  // The next sheet jammed: no transfer is ready, and the jam is said.
  EXPECT_FALSE(eztw32_IsTransferReady());
  EXPECT_EQ(eztw32_LastErrorCode(), kPaperJam);
  EXPECT_EQ(eztw32_GetConditionCode(), kPaperJamCondition);
  EXPECT_EQ(eztw32_DIB_Width(first), width) << "page 1 survives the jam";
  EXPECT_EQ(eztw32_FreeNative(first), 1);
  EXPECT_TRUE(eztw32_DisableSource());
  EXPECT_TRUE(eztw32_CloseSource());
  // Cleared, the scanner works again.
  scanner().setScenario("none", 1);
  EXPECT_TRUE(eztw32_OpenSource(EsclScanner::kDevice));
  EXPECT_TRUE(eztw32_SelectFeeder(1));
  const int32_t again = eztw32_AcquireNative(0, 0);
  EXPECT_NE(again, 0) << "last error " << eztw32_LastErrorCode();
  eztw32_FreeNative(again);
}

TEST_F(Network, EmptyFeederSaysThereIsNoPaper) {
  scanner().setScenario("none", 0);
  openWith(true, kColour, 75, 0, 0, 50, 50);
  EXPECT_EQ(eztw32_AcquireNative(0, 0), 0);
  EXPECT_EQ(eztw32_LastErrorCode(), kFeederEmpty);
  EXPECT_EQ(eztw32_GetConditionCode(), kNoMedia);
  EXPECT_EQ(eztw32_GetTwainState(), kSourceOpen);
  eztw32_SetSaveFormat(kBmp);
  EXPECT_EQ(eztw32_AcquireToFilename(0, files.path("empty.bmp").string()), -1);
  EXPECT_EQ(eztw32_LastErrorCode(), kFeederEmpty);
  expectNoFiles();
}

// airscan offers resolutions as a list (75, 150, 300, 600): a value in
// between gets the nearest one, a value beyond the list fails.
TEST_F(Network, ResolutionListTakesTheNearestValue) {
  ASSERT_TRUE(eztw32_OpenSource(EsclScanner::kDevice));
  struct {
    int asked, got;
  } cases[] = {{200, 150}, {250, 300}, {75, 75}, {599, 600}};
  for (const auto& c : cases) {
    EXPECT_EQ(eztw32_SetCurrentResolution(c.asked), 1) << c.asked;
    EXPECT_EQ(eztw32_GetCurrentResolution(), c.got) << c.asked;
  }
  EXPECT_EQ(eztw32_SetCurrentResolution(5000), 0);
  EXPECT_EQ(eztw32_SetCurrentResolution(50), 0);
  EXPECT_EQ(eztw32_GetCurrentResolution(), 600);
}

// airscan sets the whole area of a source when the source changes; the area
// the application set stays.
TEST_F(Network, ChoosingTheFeederKeepsTheArea) {
  scanner().setScenario("none", 1);
  openWith(false, kGrey, 75, 5, 10, 100, 80);
  ASSERT_GT(eztw32_SetCurrentUnits(kMillimetres), 0);
  ASSERT_TRUE(eztw32_SelectFeeder(1));
  double l = 0, t = 0, r = 0, b = 0;
  ASSERT_TRUE(eztw32_GetImageLayout(&l, &t, &r, &b));
  EXPECT_NEAR(l, 5, 0.01);
  EXPECT_NEAR(t, 10, 0.01);
  EXPECT_NEAR(r, 105, 0.01);
  EXPECT_NEAR(b, 90, 0.01);
  eztw32_SetCurrentUnits(kInches);
  const int32_t h = eztw32_AcquireNative(0, 0);
  ASSERT_NE(h, 0) << "last error " << eztw32_LastErrorCode();
  EXPECT_NEAR(eztw32_DIB_Width(h), 100 / 25.4 * 75, 1.0);
  EXPECT_NEAR(eztw32_DIB_Height(h), 80 / 25.4 * 75, 1.0);
  eztw32_FreeNative(h);
}

// Faults of the network or the scanner: each ends as its failure, within
// its deadline, with no file and no DIB, and the next scan works.
struct Fault {
  const char* name;
  const char* fault;  // the scanner's scenario
  int busyCount;      // busy answers before the scanner takes a job
  int lastError;
  int seconds;                  // generous: the whole acquisition, on a loaded machine
  const char* transferTimeout;  // the library's deadline for page data, if set
};
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }
class Faults : public Network, public ::testing::WithParamInterface<Fault> {};

TEST_P(Faults, EndCleanlyAndTheNextScanWorks) {
  const Fault& f = GetParam();
  if (f.transferTimeout) ::setenv("EZTW32_TRANSFER_TIMEOUT", f.transferTimeout, 1);
  eztw32_SetSaveFormat(kBmp);
  // A driver that was ended takes the open source with it: open it again.
  auto reopen = [this] {
    if (eztw32_GetTwainState() < kSourceOpen) openWith(false, kGrey, 75, 0, 0, 50, 40);
  };
  scanner().setScenario(f.fault, 3, f.busyCount);
  reopen();
  const auto start = Clock::now();
  EXPECT_EQ(eztw32_AcquireNative(0, 0), 0);
  EXPECT_EQ(eztw32_LastErrorCode(), f.lastError);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(f.seconds));

  const fs::path target = files.path("FAULT.BMP");
  scanner().setScenario(f.fault, 3, f.busyCount);
  reopen();
  const auto again = Clock::now();
  EXPECT_EQ(eztw32_AcquireToFilename(0, target.string()), -1);
  EXPECT_EQ(eztw32_LastErrorCode(), f.lastError);
  EXPECT_LT(Clock::now() - again, std::chrono::seconds(f.seconds));
  expectNoFiles();
  ::unsetenv("EZTW32_TRANSFER_TIMEOUT");

  scanner().setScenario();
  reopen();
  EXPECT_EQ(eztw32_AcquireToFilename(0, target.string()), 0)
      << "last error " << eztw32_LastErrorCode();
  EXPECT_EQ(identify(target, "%wx%h"), "148x118");  // 50 x 40 mm at 75 dpi
}

INSTANTIATE_TEST_SUITE_P(
    Escl, Faults,
    ::testing::Values(Fault{"ConnectionDroppedMidPage", "drop", 0, kIoError, 60, nullptr},
                      Fault{"ServerError", "http-error", 0, kIoError, 60, nullptr},
                      // The scanner takes the job and never sends the page:
                      // the library's transfer deadline ends the driver.
                      Fault{"DocumentNeverComes", "never", 0, kDriverStopped, 60, "3"},
                      // Busy for longer than airscan retries (about ten
                      // seconds, a second apart): the scanner is busy.
                      Fault{"BusyForLong", "busy", 1000, kBusy, 90, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Network, BusyScannerThatAnswersLaterScans) {
  scanner().setScenario("busy", 3, 2);
  openWith(false, kGrey, 75, 0, 0, 50, 40);
  const int32_t h = eztw32_AcquireNative(0, 0);
  EXPECT_NE(h, 0) << "last error " << eztw32_LastErrorCode();
  EXPECT_EQ(eztw32_LastErrorCode(), kNoError);
  eztw32_FreeNative(h);
  EXPECT_EQ(scanner().count("POST /eSCL/ScanJobs 503"), 2);
  EXPECT_EQ(scanner().count("POST /eSCL/ScanJobs 201"), 1);
}

}  // namespace
