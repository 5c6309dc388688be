// SPDX-License-Identifier: GPL-2.0-or-later
// The menu commands through the real menu of the main window, against the
// test double of the scanning library: texts, wrapper calls and their order,
// and what happens to the current image.
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "fake_eztw32.h"
#include "imageview.h"
#include "mainview.h"
#include "sorrelby.h"
#include "testkit.h"

using testkit::calls;
using testkit::menuItem;
using testkit::messages;

// What a row sets up in the test double before its command: the result of each named library
// function, and the bytes each named function writes into its string buffer.
struct Script {
  QList<QPair<QString, int>> results;
  QList<QPair<QString, QByteArray>> buffers;
};
// Needed so that Script can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Script)

namespace {

void apply(const Script& script) {
  // The double is keyed by std::string names, hence the conversions.
  for (const auto& [name, result] : script.results) fake::setResult(name.toStdString(), result);
  for (const auto& [name, bytes] : script.buffers)
    fake::setBufferBytes(name.toStdString(), bytes.toStdString());
}

// A Script with results only and no buffers.
Script results(std::initializer_list<QPair<QString, int>> r) { return Script{r, {}}; }

// The colour in the middle of the main window's image as it is drawn now.
QColor middleOfCurrentImage() {
  // grab() renders the view as it is drawn, so this sees the image after any fitting and scaling.
  ImageView* view = sorrelby::mainView()->view();
  const QImage shot = view->grab().toImage();
  return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// A plain image of one colour, saved in the given format; false when saving fails.
bool writeImage(const QString& path, QSize size, QColor colour, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image.save(path, format);
}

}  // namespace

class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // Recording starts before the main window opens; messages() in the tests below returns what was
  // recorded.
  void initTestCase() {
    testkit::recordMessages();
    QVERIFY(sorrelby::openMainWindow());
  }
  void cleanupTestCase() { sorrelby::closeMainWindow(); }
  // Every test and data row starts from a fresh double, no recorded messages and no held image.
  // nDibHnd is the handle the program holds, 0 when there is none, as the tests below check.
  void init() {
    fake::reset();
    messages().clear();
    nDibHnd = 0;
  }

  void command_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("expectedMessages");
    QTest::addColumn<QStringList>("expectedCalls");

    // The lookup of the default source name, logged with its buffer. Every acquisition row starts
    // with it, and a successful selection ends with it.
    const QString source = "TWAIN_GetDefaultSourceName(256 blanks)";
    QTest::newRow("info") << "~Info" << Script{} << QStringList{"Samples for Quillmere"}
                          << QStringList{};
    // The version is divided by 100 and shown with two decimals: 273 gives 2.73 and 300 gives
    // 3.00, while 1000 gives 10.00, with a second integer digit.
    QTest::newRow("version 273") << "~EZTWAIN Version" << results({{"TWAIN_EasyVersion", 273}})
                                 << QStringList{"EZTWAIN Version: 2.73"}
                                 << QStringList{"TWAIN_EasyVersion()"};
    QTest::newRow("version 300") << "~EZTWAIN Version" << results({{"TWAIN_EasyVersion", 300}})
                                 << QStringList{"EZTWAIN Version: 3.00"}
                                 << QStringList{"TWAIN_EasyVersion()"};
    QTest::newRow("version 1000 widens")
        << "~EZTWAIN Version" << results({{"TWAIN_EasyVersion", 1000}})
        << QStringList{"EZTWAIN Version: 10.00"} << QStringList{"TWAIN_EasyVersion()"};
    // The self test is called with 0; a result of 1 means failure and 0 means success.
    QTest::newRow("self test failed")
        << "~Self Test" << results({{"TWAIN_SelfTest", 1}}) << QStringList{"self test was failed"}
        << QStringList{"TWAIN_SelfTest(0)"};
    QTest::newRow("self test passed")
        << "~Self Test" << results({{"TWAIN_SelfTest", 0}})
        << QStringList{"self test was successful"} << QStringList{"TWAIN_SelfTest(0)"};
    // The buffer holds a NUL-ended text; only the part before the NUL appears in the message.
    QTest::newRow("build name") << "~Build name"
                                << Script{{}, {{"TWAIN_GetBuildName", QByteArray("SANE 1.2\0", 9)}}}
                                << QStringList{"build name of eztwain: SANE 1.2"}
                                << QStringList{"TWAIN_GetBuildName(255 blanks)"};
    QTest::newRow("parameter test") << "~Parameter test" << Script{} << QStringList{}
                                    << QStringList{"TWAIN_Testing123(null,2,50,1234,12345)"};
    // Only the results shown are checked: 1 prints YES and -1 prints NO.
    QTest::newRow("twain available")
        << "~Test if twain available" << results({{"TWAIN_IsAvailable", 1}})
        << QStringList{"twain available ? YES"} << QStringList{"TWAIN_IsAvailable()"};
    QTest::newRow("twain not available")
        << "~Test if twain available" << results({{"TWAIN_IsAvailable", -1}})
        << QStringList{"twain available ? NO"} << QStringList{"TWAIN_IsAvailable()"};
    // The quality is asked for only when JPEG is available. Otherwise the message ends after NO
    // with its line break.
    QTest::newRow("jpeg quality 75")
        << "~Test if Jpeg available"
        << results({{"TWAIN_IsJpegAvailable", 1}, {"TWAIN_GetJpegQuality", 75}})
        << QStringList{"Jpeg available ? YES\nJpeg quality:         75"}
        << QStringList{"TWAIN_IsJpegAvailable()", "TWAIN_GetJpegQuality()"};
    QTest::newRow("no jpeg") << "~Test if Jpeg available" << results({{"TWAIN_IsJpegAvailable", 0}})
                             << QStringList{"Jpeg available ? NO\n"}
                             << QStringList{"TWAIN_IsJpegAvailable()"};
    // State 4 is named, while state 9 is printed as a padded number.
    QTest::newRow("state 4") << "~Status of Twain" << results({{"TWAIN_State", 4}})
                             << QStringList{"Twain State: source open but not enabled"}
                             << QStringList{"TWAIN_State()"};
    QTest::newRow("state 9") << "~Status of Twain" << results({{"TWAIN_State", 9}})
                             << QStringList{"Twain State:          9"}
                             << QStringList{"TWAIN_State()"};
    QTest::newRow("enable log") << "~Enable Logfile" << Script{} << QStringList{}
                                << QStringList{"TWAIN_LogFile(1)"};
    QTest::newRow("disable log") << "~Disable Logfile" << Script{} << QStringList{}
                                 << QStringList{"TWAIN_LogFile(0)"};
    // A failed selection gives two messages and no source-name lookup. A successful one looks up
    // the default source afterwards.
    QTest::newRow("select fails")
        << "Select Image Source" << results({{"TWAIN_SelectImageSource", 0}})
        << QStringList{"Error: could not select a Source [TWAIN_SelectImageSource]",
                       "can't select image source"}
        << QStringList{"TWAIN_SelectImageSource(0)"};
    QTest::newRow("select succeeds")
        << "Select Image Source" << results({{"TWAIN_SelectImageSource", 1}}) << QStringList{}
        << QStringList{"TWAIN_SelectImageSource(0)", source};
    QTest::newRow("current source")
        << "~Current DS" << Script{{}, {{"TWAIN_GetSourceName", QByteArray("test:0\0", 7)}}}
        << QStringList{"test:0"} << QStringList{"TWAIN_GetSourceName(256 blanks)"};
    // An empty name, a lone NUL, gives one empty message.
    QTest::newRow("no default source")
        << "~Default DS" << Script{{}, {{"TWAIN_GetDefaultSourceName", QByteArray("\0", 1)}}}
        << QStringList{""} << QStringList{source};

    // Acquiring into memory writes the held image and then reads its width, height and depth, six
    // calls in all, which the replacement test below counts on.
    QTest::newRow("acquire from source")
        << "Acquire from Source" << results({{"TWAIN_Acquire", 41}}) << QStringList{}
        << QStringList{source,          "TWAIN_Acquire($hwnd)", "DIB_WriteToBmp(41,$held)",
                       "DIB_Width(41)", "DIB_Height(41)",       "DIB_Depth(41)"};
    // With JPEG available, the quality is read, the quality is set to 60 and the save format to 4
    // for MYTEST.JPG. Without it, toBmp shows format 2, MYTEST.BMP and no quality calls.
    QTest::newRow("acquire to jpeg file")
        << "Acquire und Save to File" << results({{"TWAIN_IsJpegAvailable", 1}}) << QStringList{}
        << QStringList{source,
                       "TWAIN_IsJpegAvailable()",
                       "TWAIN_GetJpegQuality()",
                       "TWAIN_SetJpegQuality(60)",
                       "TWAIN_SetSaveFormat(4)",
                       "TWAIN_AcquireToFilename($hwnd,\"MYTEST.JPG\")"};
    const QStringList toBmp{source, "TWAIN_IsJpegAvailable()", "TWAIN_SetSaveFormat(2)",
                            "TWAIN_AcquireToFilename($hwnd,\"MYTEST.BMP\")"};
    QTest::newRow("acquire to bmp file")
        << "Acquire und Save to File" << Script{} << QStringList{} << toBmp;
    // The rows that share toBmp differ only in the result of the file acquisition: -10 and -2 have
    // their own messages, and other codes are printed.
    QTest::newRow("file save cancelled")
        << "Acquire und Save to File" << results({{"TWAIN_AcquireToFilename", -10}})
        << QStringList{"user cancelled File Save dialog"} << toBmp;
    QTest::newRow("file open error")
        << "Acquire und Save to File" << results({{"TWAIN_AcquireToFilename", -2}})
        << QStringList{"file open error (invalid path or name, or access denied)"} << toBmp;
    QTest::newRow("other result code")
        << "Acquire und Save to File" << results({{"TWAIN_AcquireToFilename", -7}})
        << QStringList{"Error code:         -7"} << toBmp;
    // A failed clipboard acquisition asks for the error code and then whether the user closed the
    // source.
    QTest::newRow("clipboard fails")
        << "Acquire to Clipboard"
        << results({{"TWAIN_AcquireToClipboard", 0}, {"TWAIN_LastErrorCode", 3}})
        << QStringList{"Error - code is:          3 [TWAIN Error]"}
        << QStringList{source, "TWAIN_AcquireToClipboard($hwnd,0)", "TWAIN_LastErrorCode()",
                       "TWAIN_UserClosedSource()"};
    // JPEG availability is scripted here but never asked for. The clipboard image goes to
    // MYTEST.BMP and is released right after the write.
    QTest::newRow("clipboard with jpeg available")
        << "Acquire to Clipboard"
        << results({{"TWAIN_AcquireToClipboard", 1},
                    {"DIB_GetFromClipboard", 77},
                    {"TWAIN_IsJpegAvailable", 1}})
        << QStringList{}
        << QStringList{source, "TWAIN_AcquireToClipboard($hwnd,0)", "DIB_GetFromClipboard()",
                       "DIB_WriteToBmp(77,\"MYTEST.BMP\")", "TWAIN_FreeNative(77)"};
    // DIB_GetFromClipboard has no scripted result here. The command then asks for the error code
    // and neither writes nor releases anything.
    QTest::newRow("clipboard holds no image")
        << "Acquire to Clipboard"
        << results({{"TWAIN_AcquireToClipboard", 1}, {"TWAIN_LastErrorCode", 12}})
        << QStringList{"Error - code is:         12 [TWAIN Error]"}
        << QStringList{source, "TWAIN_AcquireToClipboard($hwnd,0)", "DIB_GetFromClipboard()",
                       "TWAIN_LastErrorCode()"};
  }
  // Messages and calls are compared as whole lists, so extra, missing or reordered calls all fail.
  void command() {
    QFETCH(QString, item);
    QFETCH(Script, script);
    QFETCH(QStringList, expectedMessages);
    QFETCH(QStringList, expectedCalls);
    apply(script);
    QAction* action = menuItem(item);
    // A menu text that matches no item fails here rather than at trigger().
    QVERIFY(action);
    action->trigger();
    QCOMPARE(messages(), expectedMessages);
    QCOMPARE(calls(), expectedCalls);
  }

  // Also while another window of the program is active, the acquisitions
  // pass the main window's handle.
  void windowHandleIsTheMainWindows() {
    // Results for two of the three acquisitions; the file acquisition keeps the double's own
    // result.
    fake::setResult("TWAIN_Acquire", 5);
    fake::setResult("TWAIN_AcquireToClipboard", 0);
    std::int32_t otherWindow = 0;
    // Runs once the event loop turns, which happens inside the function list window while the
    // trigger below has it open. The named window is preferred over any modal widget.
    QTimer::singleShot(0, qApp, [&] {
      QWidget* list = QApplication::activeModalWidget();
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "functionListWindow") list = w;
      // Without the window, otherWindow stays 0 and the check after the trigger fails.
      if (!list) return;
      otherWindow = static_cast<std::int32_t>(list->winId());
      menuItem("Acquire from Source")->trigger();
      menuItem("Acquire und Save to File")->trigger();
      menuItem("Acquire to Clipboard")->trigger();
      // Closing the window lets the trigger below return.
      list->close();
    });
    // The checks below rely on this trigger returning only after the lambda has run, that is, on
    // the window running its own event loop.
    menuItem("~Function List Part one")->trigger();
    QVERIFY(otherWindow != 0);
    // Window ids are cut to 32 bits, the width of the handle argument that the double records.
    QVERIFY(otherWindow != static_cast<std::int32_t>(oDlg->winId()));
    int acquisitions = 0;
    for (const fake::Call& c : fake::calls()) {
      // Call names are matched by substring. TWAIN_Acquire, TWAIN_AcquireToFilename and
      // TWAIN_AcquireToClipboard each match once, so exactly three are expected.
      if (c.name.find("Acquire") == std::string::npos) continue;
      ++acquisitions;
      QCOMPARE(c.args.at(0).i, static_cast<std::int32_t>(oDlg->winId()));
    }
    QCOMPARE(acquisitions, 3);
  }

  // A new image replaces the current one, which is released; a failed or
  // cancelled acquisition leaves the current one in place.
  void acquisitionReplacesAndReleasesTheCurrentImage() {
    // Queued results are used one per call: 41, then 42, then 0, a failure that must leave 42
    // held.
    fake::queueResults("TWAIN_Acquire", {41, 42, 0});
    menuItem("Acquire from Source")->trigger();
    QCOMPARE(nDibHnd, 41);
    menuItem("Acquire from Source")->trigger();
    QCOMPARE(nDibHnd, 42);
    menuItem("Acquire from Source")->trigger();
    QCOMPARE(nDibHnd, 42);
    QCOMPARE(calls().filter("Acquire(").size(), 3);
    QCOMPARE(calls().filter("FreeNative"), QStringList{"TWAIN_FreeNative(41)"});
    // The first acquisition logs six calls, numbered 0 to 5, and the second's source lookup and
    // acquisition are 6 and 7. So 41 is released as soon as 42 is acquired, before 42 is written.
    QCOMPARE(calls().indexOf("TWAIN_FreeNative(41)"), 8);  // after the second acquisition

    // reset() clears the double but not nDibHnd, so 42 is still held.
    fake::reset();
    fake::setResult("TWAIN_AcquireToClipboard", 1);
    fake::setResult("DIB_GetFromClipboard", 77);
    menuItem("Acquire to Clipboard")->trigger();
    // mid(2) skips the source lookup and the clipboard acquisition. 42 is released once the
    // clipboard image is in hand, and 77 right after it is written, which leaves nothing held.
    QCOMPARE(calls().mid(2),
             (QStringList{"DIB_GetFromClipboard()", "TWAIN_FreeNative(42)",
                          "DIB_WriteToBmp(77,\"MYTEST.BMP\")", "TWAIN_FreeNative(77)"}));
    QCOMPARE(nDibHnd, 0);
  }

  // After each acquisition the main window shows the image, fitted into its
  // client area, and says in its status line what happened. The double does
  // not write files: where the library would, the test has written them.
  void mainWindowShowsWhatTheLastCommandDid_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("written");  // a file the library "wrote", red
    QTest::addColumn<QString>("status");   // %1 the folder, %2 the file's size in KB
    QTest::addColumn<QColor>("shown");     // in the image's middle afterwards

    const QColor before = Qt::blue;  // the image shown before the command
    // The 40 x 30 in the status comes from the file the test wrote.
    QTest::newRow("file written") << "Acquire und Save to File" << Script{} << "MYTEST.BMP"
                                  << "MYTEST.BMP written, 40 x 30, %2 KB, in %1" << QColor(Qt::red);
    QTest::newRow("jpeg written") << "Acquire und Save to File"
                                  << results({{"TWAIN_IsJpegAvailable", 1}}) << "MYTEST.JPG"
                                  << "MYTEST.JPG written, 40 x 30, %2 KB, in %1" << QColor(Qt::red);
    // The library reports success but no file exists, so the blue image stays.
    QTest::newRow("written but missing")
        << "Acquire und Save to File" << Script{} << ""
        << "MYTEST.BMP was reported written but is not in %1" << before;
    // After a failed file acquisition the program asks whether the user closed the source. Yes
    // means cancelled; otherwise the error code is shown.
    QTest::newRow("file acquisition cancelled")
        << "Acquire und Save to File"
        << results({{"TWAIN_AcquireToFilename", -1}, {"TWAIN_UserClosedSource", 1}}) << ""
        << "Acquisition cancelled" << before;
    QTest::newRow("file acquisition failed")
        << "Acquire und Save to File"
        << results({{"TWAIN_AcquireToFilename", -1}, {"TWAIN_LastErrorCode", 5}}) << ""
        << "Acquisition failed, MYTEST.BMP not written, library error code 5" << before;
    QTest::newRow("save dialog cancelled")
        << "Acquire und Save to File" << results({{"TWAIN_AcquireToFilename", -10}}) << ""
        << "MYTEST.BMP not written: user cancelled File Save dialog" << before;
    QTest::newRow("acquisition cancelled")
        << "Acquire from Source" << results({{"TWAIN_Acquire", 0}, {"TWAIN_UserClosedSource", 1}})
        << ""
        << "Acquisition cancelled" << before;
    QTest::newRow("acquisition failed")
        << "Acquire from Source" << results({{"TWAIN_Acquire", 0}, {"TWAIN_LastErrorCode", 2}})
        << ""
        << "Acquisition failed, library error code 2" << before;
    QTest::newRow("clipboard written")
        << "Acquire to Clipboard"
        << results({{"TWAIN_AcquireToClipboard", 1}, {"DIB_GetFromClipboard", 77}}) << "MYTEST.BMP"
        << "MYTEST.BMP written from the clipboard, 40 x 30, %2 KB, in %1" << QColor(Qt::red);
    QTest::newRow("clipboard cancelled")
        << "Acquire to Clipboard"
        << results({{"TWAIN_AcquireToClipboard", 0}, {"TWAIN_UserClosedSource", 1}}) << ""
        << "Acquisition cancelled" << before;
    // The size and depth here come from DIB_Width, DIB_Height and DIB_Depth, not from the 40 x 30
    // file. The red picture is the file the test writes at the path the view gives for its held
    // image.
    QTest::newRow("held image")
        << "Acquire from Source"
        << results({{"TWAIN_Acquire", 41},
                    {"DIB_Width", 2480},
                    {"DIB_Height", 3508},
                    {"DIB_Depth", 24}})
        << "$held"
        << "Image acquired, 2480 x 3508, 24 bits per pixel, held in memory; Save to File writes "
           "it to MYTEST.BMP"
        << QColor(Qt::red);
  }
  void mainWindowShowsWhatTheLastCommandDid() {
    QFETCH(QString, item);
    QFETCH(Script, script);
    QFETCH(QString, written);
    QFETCH(QString, status);
    QFETCH(QColor, shown);
    // The library writes MYTEST files relative to the current folder, so each row runs in its own
    // temporary folder.
    QTemporaryDir dir;
    const QString previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Restores the folder even when a check returns early.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previousDir); });

    sorrelby::MainView* view = sorrelby::mainView();
    QVERIFY(view);
    // A blue 30 x 40 image is shown first. QTRY waits for loading, which may finish after
    // showImage returns.
    QVERIFY(writeImage(dir.filePath("before.png"), {30, 40}, Qt::blue, "PNG"));
    view->showImage(QFile::encodeName(dir.filePath("before.png")));
    QTRY_COMPARE(middleOfCurrentImage(), QColor(Qt::blue));

    // For the held image the file is the one the view names; otherwise it lives in the temporary
    // folder.
    const QString file =
        written == "$held" ? QFile::decodeName(view->heldImageFile()) : dir.filePath(written);
    if (!written.isEmpty()) {
      // Any other file, MYTEST.BMP included, is written as BMP.
      const char* format = file.endsWith(".JPG") ? "JPG" : "BMP";
      QVERIFY(writeImage(file, {40, 30}, Qt::red, format));
    }
    apply(script);
    menuItem(item)->trigger();
    // KB are rounded up: 1 byte gives 1, 1024 gives 1 and 1025 gives 2. Rows that wrote nothing
    // show 0.
    const qint64 bytes = written.isEmpty() ? 0 : QFileInfo(file).size();
    status.replace("%1", dir.path()).replace("%2", QString::number((bytes + 1023) / 1024));
    QCOMPARE(view->status(), status);
    // Loading may finish later than the command; the image must show soon.
    const auto near = [](QColor a, QColor b) {
      return qAbs(a.red() - b.red()) < 16 && qAbs(a.blue() - b.blue()) < 16;
    };
    // On failure the colour actually seen is printed.
    QTRY_VERIFY2(near(middleOfCurrentImage(), shown), qPrintable(middleOfCurrentImage().name()));
    // The window keeps its size.
    QCOMPARE(oDlg->size(), QSize(800, 580));
  }

  // While the library works (its windows, the scan), the status line says
  // what is going on; afterwards it shows the result.
  void statusLineSaysWhatGoesOnMeanwhile_data() {
    // workingExport names the library function during whose call the status line is read.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("workingExport");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("during");
    QTest::newRow("into memory") << "Acquire from Source"
                                 << "TWAIN_Acquire" << QByteArray("test:0\0", 7)
                                 << "Scanning from test:0\u2026";
    QTest::newRow("into a file") << "Acquire und Save to File"
                                 << "TWAIN_AcquireToFilename" << QByteArray("test:0\0", 7)
                                 << "Scanning from test:0\u2026";
    QTest::newRow("to the clipboard")
        << "Acquire to Clipboard"
        << "TWAIN_AcquireToClipboard" << QByteArray("test:0\0", 7) << "Scanning from test:0\u2026";
    QTest::newRow("selecting a source")
        << "Select Image Source"
        << "TWAIN_SelectImageSource" << QByteArray("\0", 1) << "Looking for image sources\u2026";
    QTest::newRow("no default source")
        << "Acquire from Source"
        << "TWAIN_Acquire" << QByteArray("\0", 1) << "Scanning\u2026";
  }
  void statusLineSaysWhatGoesOnMeanwhile() {
    QFETCH(QString, item);
    QFETCH(QString, workingExport);
    QFETCH(QByteArray, source);
    QFETCH(QString, during);
    sorrelby::MainView* view = sorrelby::mainView();
    // A known earlier status, so that a command that never updated the line cannot pass.
    view->setStatus("the previous result");
    // The default source name decides the text: an empty name gives Scanning with no name, and
    // selecting a source has its own text.
    fake::setBufferBytes("TWAIN_GetDefaultSourceName", source.toStdString());
    QString seen;
    // The hook runs while the double executes that function, the moment the library would be busy.
    fake::onCall(workingExport.toStdString(), [&] { seen = view->status(); });
    menuItem(item)->trigger();
    QCOMPARE(seen, during);
    QVERIFY(!view->status().isEmpty());
    // Afterwards the line shows a result, not the working text.
    QVERIFY(view->status() != during);
  }

  // The image is fitted with its proportions kept: a wide image leaves white
  // above and below it in the main window's client area.
  void mainWindowImageKeepsProportions() {
    QTemporaryDir dir;
    const QString wide = dir.filePath("wide.png");
    // Four times as wide as it is high, red on the white area.
    QVERIFY(writeImage(wide, {400, 100}, Qt::red, "PNG"));
    sorrelby::MainView* view = sorrelby::mainView();
    view->showImage(QFile::encodeName(wide));
    QTRY_COMPARE(middleOfCurrentImage(), QColor(Qt::red));
    const QImage shot = view->view()->grab().toImage();
    const int x = shot.width() / 2;
    int top = -1, bottom = -1;
    // Finds the first and last red rows in the middle column; top above 0 means white above the
    // image.
    for (int y = 0; y < shot.height(); ++y)
      if (shot.pixelColor(x, y) == QColor(Qt::red)) {
        if (top < 0) top = y;
        bottom = y;
      }
    QVERIFY(top > 0);
    int left = -1, right = -1;
    // Measures the red run across the middle of the image.
    for (int i = 0; i < shot.width(); ++i)
      if (shot.pixelColor(i, (top + bottom) / 2) == QColor(Qt::red)) {
        if (left < 0) left = i;
        right = i;
      }
    // Width over height of the drawn image must stay 4 within 0.1.
    const double ratio = double(right - left + 1) / double(bottom - top + 1);
    QVERIFY2(qAbs(ratio - 4.0) < 0.1, qPrintable(QString::number(ratio)));
    QVERIFY(right - left + 1 > shot.width() * 9 / 10);  // as wide as the area allows
  }

  // Once released, an image is never passed to the library again.
  void saveToFileReleasesOnce() {
    // Acquires 41 into memory, then clears the log so that only the save's calls are compared.
    fake::setResult("TWAIN_Acquire", 41);
    menuItem("Acquire from Source")->trigger();
    fake::reset();
    menuItem("Save to File")->trigger();
    QCOMPARE(calls(), (QStringList{"DIB_WriteToBmp(41,\"MYTEST.BMP\")", "TWAIN_FreeNative(41)"}));
    QCOMPARE(nDibHnd, 0);
    QVERIFY(messages().isEmpty());

    fake::reset();
    // With nothing held, saving calls no library function and reports one message.
    menuItem("Save to File")->trigger();
    QCOMPARE(calls(), QStringList{});
    QCOMPARE(messages().size(), 1);
    QVERIFY(messages().at(0).contains("no image"));
  }

  void saveToFileAfterClipboardPassesNoReleasedImage() {
    // The clipboard command writes and releases its image itself, so nothing is held and Save to
    // File makes no call.
    fake::setResult("TWAIN_AcquireToClipboard", 1);
    fake::setResult("DIB_GetFromClipboard", 77);
    menuItem("Acquire to Clipboard")->trigger();
    fake::reset();
    menuItem("Save to File")->trigger();
    QCOMPARE(calls(), QStringList{});
  }

  // A failed write keeps the image, so that nothing is lost and saving can be
  // tried again.
  void failedSaveKeepsTheImage() {
    fake::setResult("TWAIN_Acquire", 41);
    menuItem("Acquire from Source")->trigger();
    fake::reset();
    // -4 is queued for the first write only; the retry is not scripted and ends with the release.
    fake::queueResults("DIB_WriteToBmp", {-4});
    menuItem("Save to File")->trigger();
    QCOMPARE(calls(), QStringList{"DIB_WriteToBmp(41,\"MYTEST.BMP\")"});
    QCOMPARE(messages(), QStringList{"writing failed, possibly output device is full."});
    // The handle survives the failed write, so the retry below writes 41 again.
    QCOMPARE(nDibHnd, 41);
    menuItem("Save to File")->trigger();
    QCOMPARE(calls().last(), QStringLiteral("TWAIN_FreeNative(41)"));
    QCOMPARE(nDibHnd, 0);
  }
};

// Creates the application object and runs every test slot. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
