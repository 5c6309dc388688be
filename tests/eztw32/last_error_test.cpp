// SPDX-License-Identifier: MIT
// Every failed call leaves its reason as the last error: one table over the
// exports and the ways each can fail (an unknown image handle, a value out
// of range, a setting SANE devices do not offer, a file target that cannot
// be written or read, no open source, no such device). Runs through the
// wrapper against SANE's test scanner.
#include <gtest/gtest.h>
#include <quillmere/eztw32fu.h>

#include <functional>
#include <string>

#include "library_fixture.h"
#include "sane_env.h"

using namespace eztwtest;

namespace {

// The library's last error codes.
enum LastError : int32_t {
  // These values must equal the codes eztw32_LastErrorCode returns, because each row's error
  // column is compared with that call's result directly.
  kNoSource = 2,
  kSequence = 3,
  kUnsupported = 11,
  kBadValue = 12,
  kBadHandle = 13,
  kFile = 14,
};

// Every "_UnknownHandle" row passes this value where an image handle belongs and expects
// kBadHandle. SetUp takes its handles only from eztw32_DIB_Allocate and never uses this value.
constexpr int32_t kUnknownHandle = 0x7777;
// Rows append ".bmp" or ".jpg" to this path. Writes then fail on the absent folder rather than on
// the file name, and loads find nothing to read; every such row expects kFile.
const std::string kMissingFolder = "/nonexistent-folder/out";

// Images a row may work on: handles that exist while it runs.
struct Images {
  // SetUp allocates a fresh image here before each row and TearDown frees it. If allocation
  // returns 0, SetUp's assertion stops the row before its call runs.
  int32_t grey8 = 0;  // 8 bits with a colour table
  // A 24-bit image carries no colour table. SetGrayColor_NoColourTable relies on that, and the
  // missing-folder write rows write this image.
  int32_t rgb24 = 0;  // no colour table
};

// Each Row is one parameter of the suite: the export to call, what it returns on failure, and the
// last error it must leave behind.
struct Row {
  const char* name;
  std::function<int32_t(const Images&)> call;
  // The failure value differs by export. Most return 0, the colour-table calls and GetBitDepth
  // return -1, and the write calls return -2 for an unwritable target and -3 for an unknown
  // handle. Bool exports go through yes(), so their failure is 0.
  int32_t failure;  // what the call returns when it fails
  int32_t error;    // the last error it leaves
};

// gtest finds this overload by argument-dependent lookup when it prints a parameter, so a failing
// row is reported by its name instead of as a dump of the Row's bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// Turns the exports that return bool into the int32_t a Row's call must return: true becomes 1 and
// false becomes 0.
int32_t yes(bool b) { return b ? 1 : 0; }

// Each entry becomes one test, named by its name field through the generator at the end of the
// file. Names must therefore be unique and use only letters, digits and underscores.
const Row kRows[] = {
    // An image handle that was never given out.
    {"SetResolution_UnknownHandle",
     [](const Images&) { return eztw32_DIB_SetResolution(kUnknownHandle, 72, 72); }, 0, kBadHandle},
    {"XResolution_UnknownHandle",
     [](const Images&) { return eztw32_DIB_XResolution(kUnknownHandle); }, 0, kBadHandle},
    {"YResolution_UnknownHandle",
     [](const Images&) { return eztw32_DIB_YResolution(kUnknownHandle); }, 0, kBadHandle},
    {"Depth_UnknownHandle", [](const Images&) { return eztw32_DIB_Depth(kUnknownHandle); }, 0,
     kBadHandle},
    {"Width_UnknownHandle", [](const Images&) { return eztw32_DIB_Width(kUnknownHandle); }, 0,
     kBadHandle},
    {"Height_UnknownHandle", [](const Images&) { return eztw32_DIB_Height(kUnknownHandle); }, 0,
     kBadHandle},
    {"RowBytes_UnknownHandle", [](const Images&) { return eztw32_DIB_RowBytes(kUnknownHandle); }, 0,
     kBadHandle},
    {"SetColorCount_UnknownHandle",
     [](const Images&) { return eztw32_DIB_SetColorCount(kUnknownHandle, 2); }, 0, kBadHandle},
    {"ColorCount_UnknownHandle",
     [](const Images&) { return eztw32_DIB_ColorCount(kUnknownHandle); }, 0, kBadHandle},
    {"Free_UnknownHandle", [](const Images&) { return eztw32_DIB_Free(kUnknownHandle); }, 0,
     kBadHandle},
    {"Unlock_UnknownHandle", [](const Images&) { return eztw32_DIB_Unlock(kUnknownHandle); }, 0,
     kBadHandle},
    {"Copy_UnknownHandle", [](const Images&) { return eztw32_DIB_Copy(kUnknownHandle); }, 0,
     kBadHandle},
    {"SetGrayColor_UnknownHandle",
     [](const Images&) { return eztw32_DIB_SetGrayColor(kUnknownHandle); }, 0, kBadHandle},
    {"SetColorTableRGB_UnknownHandle",
     [](const Images&) { return eztw32_DIB_SetColorTableRGB(kUnknownHandle, 0, 1, 2, 3); }, -1,
     kBadHandle},
    {"ColorTableR_UnknownHandle",
     [](const Images&) { return eztw32_DIB_ColorTableR(kUnknownHandle, 0); }, -1, kBadHandle},
    {"ColorTableG_UnknownHandle",
     [](const Images&) { return eztw32_DIB_ColorTableG(kUnknownHandle, 0); }, -1, kBadHandle},
    {"ColorTableB_UnknownHandle",
     [](const Images&) { return eztw32_DIB_ColorTableB(kUnknownHandle, 0); }, -1, kBadHandle},
    {"SwapRedBlue_UnknownHandle",
     [](const Images&) { return eztw32_DIB_SwapRedBlue(kUnknownHandle); }, 0, kBadHandle},
    {"PutOnClipboard_UnknownHandle",
     [](const Images&) { return yes(eztw32_DIB_PutOnClipboard(kUnknownHandle)); }, 0, kBadHandle},
    {"WriteToBmp_UnknownHandle",
     [](const Images&) { return eztw32_DIB_WriteToBmp(kUnknownHandle, "/tmp/x.bmp"); }, -3,
     kBadHandle},
    {"WriteToJpeg_UnknownHandle",
     [](const Images&) { return eztw32_DIB_WriteToJpeg(kUnknownHandle, "/tmp/x.jpg"); }, -3,
     kBadHandle},
    {"WriteNativeToFilename_UnknownHandle",
     [](const Images&) { return eztw32_WriteNativeToFilename(kUnknownHandle, "/tmp/x.bmp"); }, -3,
     kBadHandle},
    {"FreeNative_UnknownHandle", [](const Images&) { return eztw32_FreeNative(kUnknownHandle); }, 0,
     kBadHandle},

    // Values out of range.
    {"Allocate_BadDepth", [](const Images&) { return eztw32_DIB_Allocate(3, 10, 10); }, 0,
     kBadValue},
    {"Allocate_AbsurdSize", [](const Images&) { return eztw32_DIB_Allocate(24, 1 << 20, 1 << 20); },
     0, kBadValue},
    {"SetResolution_Negative",
     [](const Images& i) { return eztw32_DIB_SetResolution(i.grey8, -1, 72); }, 0, kBadValue},
    {"SetColorCount_Zero", [](const Images& i) { return eztw32_DIB_SetColorCount(i.grey8, 0); }, 0,
     kBadValue},
    {"SetGrayColor_NoColourTable", [](const Images& i) { return eztw32_DIB_SetGrayColor(i.rgb24); },
     0, kBadValue},
    {"SetColorTableRGB_IndexOutside",
     [](const Images& i) { return eztw32_DIB_SetColorTableRGB(i.grey8, 999, 1, 2, 3); }, -1,
     kBadValue},
    {"ColorTableR_IndexOutside",
     [](const Images& i) { return eztw32_DIB_ColorTableR(i.grey8, 999); }, -1, kBadValue},
    {"SetSaveFormat_Unknown", [](const Images&) { return yes(eztw32_SetSaveFormat(99)); }, 0,
     kBadValue},
    {"SetJpegQuality_Zero", [](const Images&) { return eztw32_SetJpegQuality(0); }, 0, kBadValue},
    {"NegotiateXferCount_Zero", [](const Images&) { return yes(eztw32_NegotiateXferCount(0)); }, 0,
     kBadValue},
    {"NegotiatePixelTypes_Unknown",
     [](const Images&) { return yes(eztw32_NegotiatePixelTypes(8)); }, 0, kBadValue},
    {"SetCurrentUnits_Unknown", [](const Images&) { return eztw32_SetCurrentUnits(99); }, 0,
     kBadValue},
    {"AcquireFile_UnknownFormat",
     [](const Images&) { return yes(eztw32_AcquireFile(0, 99, "/tmp/x.bmp")); }, 0, kBadValue},

    // Settings that SANE devices do not offer.
    {"SetXferMech_File", [](const Images&) { return eztw32_SetXferMech(1); }, 0, kUnsupported},
    {"SetCompression_Any", [](const Images&) { return eztw32_SetCompression(1); }, 0, kUnsupported},
    {"SetTiled_Yes", [](const Images&) { return yes(eztw32_SetTiled(true)); }, 0, kUnsupported},
    {"SetPlanarChunky_Planar", [](const Images&) { return eztw32_SetPlanarChunky(1); }, 0,
     kUnsupported},
    {"SetPixelFlavor_Inverted", [](const Images&) { return eztw32_SetPixelFlavor(1); }, 0,
     kUnsupported},

    // A file target in a folder that does not exist.
    {"WriteToBmp_MissingFolder",
     [](const Images& i) { return eztw32_DIB_WriteToBmp(i.rgb24, kMissingFolder + ".bmp"); }, -2,
     kFile},
    {"WriteToJpeg_MissingFolder",
     [](const Images& i) { return eztw32_DIB_WriteToJpeg(i.rgb24, kMissingFolder + ".jpg"); }, -2,
     kFile},
    {"WriteNativeToFilename_MissingFolder",
     [](const Images& i) { return eztw32_WriteNativeToFilename(i.rgb24, kMissingFolder + ".bmp"); },
     -2, kFile},
    {"AcquireToFilename_MissingFolder",
     [](const Images&) { return eztw32_AcquireToFilename(0, kMissingFolder + ".bmp"); }, -2, kFile},
    {"AcquireFile_MissingFolder",
     [](const Images&) { return yes(eztw32_AcquireFile(0, 2, kMissingFolder + ".bmp")); }, 0,
     kFile},
    // An empty name asks the user, and without windows nobody is there.
    {"AcquireToFilename_NoNameNoWindows",
     [](const Images&) { return eztw32_AcquireToFilename(0, ""); }, -2, kFile},
    {"AcquireFile_NoNameNoWindows", [](const Images&) { return yes(eztw32_AcquireFile(0, 2, "")); },
     0, kFile},
    {"LoadFromFilename_Missing",
     [](const Images&) { return eztw32_DIB_LoadFromFilename(kMissingFolder + ".bmp"); }, 0, kFile},
    {"LoadNativeFromFilename_Missing",
     [](const Images&) { return eztw32_LoadNativeFromFilename(kMissingFolder + ".bmp"); }, 0,
     kFile},

    // No source open.
    {"SetCurrentResolution_NoSource",
     [](const Images&) { return eztw32_SetCurrentResolution(100); }, 0, kSequence},
    {"GetBitDepth_NoSource", [](const Images&) { return eztw32_GetBitDepth(); }, -1, kSequence},
    {"SetImageLayout_NoSource",
     [](const Images&) { return yes(eztw32_SetImageLayout(0, 0, 1, 1)); }, 0, kSequence},
    {"SelectFeeder_NoSource", [](const Images&) { return yes(eztw32_SelectFeeder(1)); }, 0,
     kSequence},
    {"EnableSource_NoSource", [](const Images&) { return yes(eztw32_EnableSource(0)); }, 0,
     kSequence},
    {"WaitForNativeXfer_NoSource", [](const Images&) { return eztw32_WaitForNativeXfer(0); }, 0,
     kSequence},
    {"CloseSource_NoSource", [](const Images&) { return yes(eztw32_CloseSource()); }, 0, kSequence},

    // A device that does not exist.
    {"OpenSource_NoSuchDevice",
     [](const Images&) { return yes(eztw32_OpenSource("no-such-backend:nothing")); }, 0, kNoSource},
};

// Binds the library once for the suite through LibraryTest, then runs every Row against two fresh
// images that reach the call through Images.
class LastErrors : public LibraryTest, public ::testing::WithParamInterface<Row> {
 protected:
  // Runs SaneEnv::configDir() before the base binds the library, so whatever it prepares is in
  // place before the library first loads.
  static void SetUpTestSuite() {
    SaneEnv::configDir();
    // The base installs a sink that turns each wrapper message into a test failure. The quiet sink
    // must come after this call, or the base would overwrite it.
    LibraryTest::SetUpTestSuite();
    // Failures are what this suite provokes: the wrapper's boxes stay quiet.
    quillmere::setMessageSink([](const std::string&, const std::string&) {});
  }
  // The base hides the UI, suppresses messages and clears the error. The images are allocated only
  // after that, and the error is cleared again so the Allocate calls leave nothing behind.
  void SetUp() override {
    LibraryTest::SetUp();
    // A fatal assertion in the base's SetUp returns only from the base. This check stops here too,
    // so no export is called on a library that was not bound.
    if (HasFatalFailure()) return;
    eztw32_SetIndicators(false);
    images.grey8 = eztw32_DIB_Allocate(8, 16, 8);
    images.rgb24 = eztw32_DIB_Allocate(24, 16, 8);
    ASSERT_NE(images.grey8, 0);
    ASSERT_NE(images.rgb24, 0);
    // FailedCallRecordsWhy asserts the last error is 0 before the call, so whatever error it sees
    // afterwards can come only from the row's own call.
    eztw32_ClearError();
  }
  // Frees both images before the base's backToRest closes whatever the row opened.
  void TearDown() override {
    eztw32_DIB_Free(images.grey8);
    eztw32_DIB_Free(images.rgb24);
    LibraryTest::TearDown();
  }
  // Handles for the running row only; each SetUp assigns them anew.
  Images images;
};

// One call per row, then three checks on it: the return value signals failure, the last error
// names the row's reason, and the result code is not zero.
TEST_P(LastErrors, FailedCallRecordsWhy) {
  const Row& row = GetParam();
  // ASSERT rather than EXPECT: if an earlier step left an error, the comparison below could pass
  // on that stale value, so the row stops instead.
  ASSERT_EQ(eztw32_LastErrorCode(), 0);
  // The call runs exactly once. The return value and the error checked next both come from that
  // single call.
  EXPECT_EQ(row.call(images), row.failure);
  EXPECT_EQ(eztw32_LastErrorCode(), row.error);
  EXPECT_NE(eztw32_GetResultCode(), 0) << "a failure is not reported as success";
}

// Names each instance after Row::name, so a failure reads for example as
// Exports/LastErrors.FailedCallRecordsWhy/Copy_UnknownHandle.
INSTANTIATE_TEST_SUITE_P(Exports, LastErrors, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
