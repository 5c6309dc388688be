// SPDX-License-Identifier: MIT
// The library's windows in a Qt application (offscreen), driven by the
// test: source selection, the source's dialog, progress with Cancel, the
// save dialog, the error box and the system clipboard.
#include <quillmere/eztw32fu.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "sane_env.h"

using namespace eztwtest;

class DialogTest : public QObject {
  Q_OBJECT

 public:
  DialogTest() { main_.resize(300, 200); }

 private:
  // Runs act on the top-level window of that object name once it shows.
  // Runs act on the top-level window of that object name once it shows,
  // and again while that same window stays up (a dialog may still be
  // loading when first asked); stops once the window is gone.
  void whenShown(const QString& name, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(scope_.get());
    auto target = std::make_shared<QPointer<QWidget>>();
    auto seen = std::make_shared<bool>(false);
    connect(timer, &QTimer::timeout, this, [timer, name, act, target, seen] {
      if (*seen && target->isNull()) {
        timer->stop();
        timer->deleteLater();
        return;
      }
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible() && (!*seen || w == target->data())) {
          *seen = true;
          *target = w;
          act(w);
          return;
        }
    });
    timer->start(50);
  }
  int32_t hwnd() { return static_cast<int32_t>(main_.winId()); }
  void clickChild(QWidget* w, const char* name) {
    auto* b = w->findChild<QPushButton*>(name);
    QVERIFY(b);
    b->click();
  }

  QWidget main_;
  std::unique_ptr<QObject> scope_;  // owns one test's pending actions
  std::unique_ptr<SaneEnv> env_;
  std::vector<std::string> messages_;

 private slots:
  void initTestCase() {
    quillmere::setMessageSink(
        [this](const std::string& text, const std::string&) { messages_.push_back(text); });
    QVERIFY(eztw32_LoadDll() != 0);
    main_.show();
    eztw32_SetAppTitle("Dialog test");
  }
  void init() {
    env_ = std::make_unique<SaneEnv>();
    scope_ = std::make_unique<QObject>();
    messages_.clear();
    eztw32_SetHideUI(false);
    eztw32_SuppressErrorMessages(true);
  }
  void cleanup() {
    scope_.reset();
    env_.reset();
    const int state = eztw32_GetTwainState();
    // Unwind whatever a failed test left, so the next one starts clean.
    if (state >= 5) eztw32_DisableSource();
    if (state >= 4) eztw32_CloseSource();
    if (state >= 3) eztw32_CloseSourceManager(0);
    if (state >= 2) eztw32_UnloadSourceManager();
    QCOMPARE(state, 1);
  }
  void cleanupTestCase() { eztw32_UnLoadDll(); }

  void sourceDialogScansWithChosenOptions() {
    QWidget* parent = nullptr;
    QString title;
    whenShown("eztw32SourceDialog", [&](QWidget* w) {
      parent = w->parentWidget();
      title = w->windowTitle();
      auto* res = w->findChild<QLineEdit*>("resolution");
      QVERIFY(res);
      res->setText("60");
      clickChild(w, "scanButton");
    });
    const int32_t h = eztw32_Acquire(hwnd());
    QVERIFY(h != 0);
    QCOMPARE(parent, &main_);
    QVERIFY(title.startsWith("Dialog test"));
    QCOMPARE(eztw32_DIB_XResolution(h), 60);
    QCOMPARE(eztw32_DIB_Width(h), 188);  // 80 mm at 60 dpi, as SANE's test scanner rounds
    eztw32_FreeNative(h);
  }

  void returnKeyScans() {
    whenShown("eztw32SourceDialog", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    const int32_t h = eztw32_Acquire(hwnd());
    QVERIFY(h != 0);
    eztw32_FreeNative(h);
  }

  void cancelInSourceDialog() {
    whenShown("eztw32SourceDialog", [this](QWidget* w) { clickChild(w, "cancelButton"); });
    eztw32_SetSaveFormat(2);
    const auto file = env_->path("MYTEST.BMP");
    QCOMPARE(eztw32_AcquireToFilename(hwnd(), file.string()), -1);
    QVERIFY(eztw32_UserClosedSource());
    QCOMPARE(eztw32_LastErrorCode(), 1);
    QVERIFY(!fs::exists(file));
    // And the next one works.
    whenShown("eztw32SourceDialog", [this](QWidget* w) { clickChild(w, "scanButton"); });
    QCOMPARE(eztw32_AcquireToFilename(hwnd(), file.string()), 0);
    QVERIFY(fs::exists(file));
  }

  void saveDialogCancelGivesMinusTen() {
    eztw32_SetHideUI(true);
    eztw32_SetSaveFormat(4);
    whenShown("eztw32SaveDialog", [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    QCOMPARE(eztw32_AcquireToFilename(hwnd(), ""), -10);
  }

  void progressCancel_data() {
    QTest::addColumn<bool>("handScanner");
    QTest::newRow("knownHeight") << false;
    QTest::newRow("unknownHeight") << true;
  }
  void progressCancel() {
    QFETCH(bool, handScanner);
    // A slow device: a pause after each buffer, a page of many buffers.
    env_->writeConf({{"read-delay", "true"},
                     {"read-delay-duration", "200000"},
                     {"hand-scanner", handScanner ? "true" : "false"}});
    eztw32_SetHideUI(true);
    eztw32_SetSaveFormat(2);
    QString label;
    int maximum = -1;
    whenShown("eztw32Progress", [&](QWidget* w) {
      auto* p = qobject_cast<QProgressDialog*>(w);
      if (!p) return;
      label = p->labelText();
      maximum = p->maximum();
      auto* cancel = p->findChild<QPushButton*>();
      if (cancel) cancel->click();
    });
    const auto file = env_->path("slow.bmp");
    QVERIFY(eztw32_OpenSource("test:0"));
    QCOMPARE(eztw32_SetCurrentResolution(300), 1);
    QCOMPARE(eztw32_AcquireToFilename(hwnd(), file.string()), -1);
    QCOMPARE(eztw32_GetTwainState(), 4);
    QVERIFY(eztw32_CloseSource() && eztw32_CloseSourceManager(hwnd()) &&
            eztw32_UnloadSourceManager());
    QVERIFY2(label.contains("lines read"), qPrintable(label));
    QCOMPARE(maximum, handScanner ? 0 : 1000);
    QCOMPARE(eztw32_LastErrorCode(), 1);
    QCOMPARE(eztw32_GetResultCode(), 3);
    for (const auto& e : fs::directory_iterator(env_->dir())) QVERIFY(!e.is_regular_file());
  }

  void clipboardHoldsTheScan() {
    eztw32_SetHideUI(true);
    QVERIFY(eztw32_AcquireToClipboard(hwnd(), 0));
    const QImage image = QGuiApplication::clipboard()->image();
    QCOMPARE(image.size(), QSize(314, 393));  // 80 x 100 mm at 100 dpi
    const int32_t h = eztw32_DIB_GetFromClipboard();
    QCOMPARE(eztw32_DIB_Width(h), 314);
    QCOMPARE(eztw32_DIB_Depth(h), 8);
    const auto file = env_->path("MYTEST.BMP");
    QCOMPARE(eztw32_DIB_WriteToBmp(h, file.string()), 0);
    QCOMPARE(identify(file, "%wx%h"), std::string("314x393"));
    eztw32_FreeNative(h);
  }

  void errorBoxUnlessSuppressed() {
    env_->writeConf({{"read-status-code", "\"SANE_STATUS_JAMMED\""}});
    eztw32_SetHideUI(true);
    eztw32_SuppressErrorMessages(false);
    QString text;
    whenShown("eztw32Message", [&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      QVERIFY(box);
      text = box->text();
      QCOMPARE(box->windowTitle(), QString("Dialog test"));
      box->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(eztw32_Acquire(hwnd()), 0);
    QVERIFY(text.contains("jammed"));
    QCOMPARE(eztw32_LastErrorCode(), 5);
  }

  // The host's timer calls image functions and a scan while each of the
  // library's windows runs its event loop: every call returns, none waits on
  // a lock the window's caller holds. A scan is refused while the window
  // belongs to a call that holds the session; an image freed meanwhile stays
  // whole for the call that is writing it.
  void reentryWhileAWindowShows_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("scanRefused");
    QTest::newRow("selectSource") << "eztw32SelectSource"
                                  << "select" << true;
    QTest::newRow("sourceDialog") << "eztw32SourceDialog"
                                  << "acquire" << true;
    QTest::newRow("saveDialogOfScan") << "eztw32SaveDialog"
                                      << "acquireToAsk" << true;
    QTest::newRow("saveDialogOfImage") << "eztw32SaveDialog"
                                       << "writeToAsk" << true;
    QTest::newRow("progress") << "eztw32Progress"
                              << "slowAcquire" << true;
    QTest::newRow("errorBox") << "eztw32Message"
                              << "jammedAcquire" << true;
    QTest::newRow("hostErrorBox") << "eztw32Message"
                                  << "errorBox" << false;
  }
  void reentryWhileAWindowShows() {
    QFETCH(QString, window);
    QFETCH(QString, opener);
    QFETCH(bool, scanRefused);
    if (opener == "slowAcquire")
      env_->writeConf({{"read-delay", "true"}, {"read-delay-duration", "200000"}});
    if (opener == "jammedAcquire")
      env_->writeConf({{"read-status-code", "\"SANE_STATUS_JAMMED\""}});
    eztw32_SetHideUI(opener != "acquire");
    eztw32_SuppressErrorMessages(opener != "jammedAcquire");
    const int32_t image = eztw32_DIB_Allocate(8, 7, 5);
    QVERIFY(image != 0);
    const auto inner = env_->path("inner.bmp"), saved = env_->path("saved.bmp");
    bool acted = false;
    int32_t width = -1, copied = -1, written = -1, scan = -1, scanError = -1, freed = -1;
    whenShown(window, [&](QWidget* w) {
      if (acted) return;  // the timer fires again inside a nested scan
      acted = true;
      width = eztw32_DIB_Width(image);
      copied = eztw32_DIB_Copy(image);
      eztw32_FreeNative(copied);
      written = eztw32_DIB_WriteToBmp(image, inner.string());
      scan = eztw32_AcquireNative(hwnd(), 0);
      scanError = eztw32_LastErrorCode();
      if (scan) eztw32_FreeNative(scan);
      freed = eztw32_DIB_Free(image);
      if (auto* save = qobject_cast<QFileDialog*>(w); save && opener == "writeToAsk") {
        // selectFile leaves the name alone while its line edit has the focus,
        // which depends on when the window became active: type it instead.
        auto* name = save->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText(QString::fromStdString(saved.string()));
        static_cast<QDialog*>(save)->accept();  // QFileDialog::accept, which reads the name
      } else if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
        progress->cancel();
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        box->button(QMessageBox::Ok)->click();
      } else if (auto* cancel = w->findChild<QPushButton*>("cancelButton")) {
        cancel->click();
      } else {
        qobject_cast<QDialog*>(w)->reject();
      }
    });
    int32_t rc = -99;
    if (opener == "select") {
      rc = eztw32_SelectImageSource(hwnd());
    } else if (opener == "acquire" || opener == "jammedAcquire") {
      rc = eztw32_Acquire(hwnd());
    } else if (opener == "acquireToAsk") {
      rc = eztw32_AcquireToFilename(hwnd(), "");
    } else if (opener == "writeToAsk") {
      rc = eztw32_WriteNativeToFilename(image, "");
    } else if (opener == "slowAcquire") {
      QVERIFY(eztw32_OpenSource("test:0"));
      QCOMPARE(eztw32_SetCurrentResolution(300), 1);
      rc = eztw32_AcquireToFilename(hwnd(), env_->path("slow.bmp").string());
      QVERIFY(eztw32_CloseSource() && eztw32_CloseSourceManager(hwnd()) &&
              eztw32_UnloadSourceManager());
    } else {
      rc = eztw32_ErrorBox("From the host");
    }
    QVERIFY(acted);
    QCOMPARE(width, 7);
    QVERIFY(copied > 0);
    QCOMPARE(written, 0);
    QCOMPARE(identify(inner, "%wx%h"), std::string("7x5"));
    QCOMPARE(freed, 1);
    if (scanRefused) {
      QCOMPARE(scan, 0);
      QCOMPARE(scanError, 3);
    } else {
      QVERIFY2(scan != 0, qPrintable(QString("last error %1").arg(scanError)));
    }
    // The call that owned the window ended as the window was answered.
    if (opener == "writeToAsk") {
      QCOMPARE(rc, 0);
      QCOMPARE(identify(saved, "%wx%h"), std::string("7x5"));
    } else if (opener == "errorBox") {
      QCOMPARE(rc, 1);
    } else if (opener != "jammedAcquire") {
      QVERIFY(rc <= 0);
    }
  }

  void selectSourceKeepsTheChoice() {
    // The dialog opens while the devices are still being searched for.
    whenShown("eztw32SelectSource", [](QWidget* w) {
      auto* list = w->findChild<QListWidget*>("sources");
      QVERIFY(list);
      if (list->count() < 2) return;
      list->setCurrentRow(1);
      QTest::keyClick(w, Qt::Key_Return);
    });
    QVERIFY(eztw32_SelectImageSource(hwnd()));
    QVERIFY(QString::fromStdString(eztw32_GetDefaultSourceName()).endsWith("(test:1)"));
    whenShown("eztw32SelectSource", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    QVERIFY(!eztw32_SelectImageSource(hwnd()));
    QCOMPARE(messages_.size(), size_t{1});  // the wrapper's "could not select a Source"
    QVERIFY(QString::fromStdString(eztw32_GetDefaultSourceName()).endsWith("(test:1)"));
    // The choice opens by its name.
    QVERIFY(eztw32_OpenDefaultSource());
    QVERIFY(QString::fromStdString(eztw32_GetSourceName()).endsWith("(test:1)"));
    QVERIFY(eztw32_CloseSource() && eztw32_CloseSourceManager(hwnd()) &&
            eztw32_UnloadSourceManager());
  }

  // After Refresh the focus stays off Cancel: Return selects the marked
  // device.
  void returnAfterRefreshSelects() {
    int stage = 0;
    QString focusedOn;
    whenShown("eztw32SelectSource", [&](QWidget* w) {
      auto* list = w->findChild<QListWidget*>("sources");
      const bool searching = w->findChild<QLabel*>("searchStatus")->text().startsWith("Searching");
      if (stage == 0 && !searching && list->count() >= 2) {
        QTest::mouseClick(w->findChild<QPushButton*>("refreshButton"), Qt::LeftButton);
        stage = 1;
      } else if (stage == 1 && !searching && list->count() >= 2) {
        list->setCurrentRow(1);
        QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
        focusedOn = focus->objectName();
        QTest::keyClick(focus, Qt::Key_Return);
        stage = 2;
      }
    });
    QVERIFY(eztw32_SelectImageSource(hwnd()));
    QCOMPARE(stage, 2);
    QCOMPARE(focusedOn, QString("sources"));
    QVERIFY(QString::fromStdString(eztw32_GetDefaultSourceName()).endsWith("(test:1)"));
  }

  // The devices of the last search show at once, marked, and go once the
  // search that no longer finds them has ended.
  void lastSeenDevicesShowAtOnce() {
    const fs::path cache = fs::path(qgetenv("XDG_CACHE_HOME").toStdString()) / "eztw32";
    fs::create_directories(cache);
    std::ofstream(cache / "devices") << "eztw32-devices 1 1234567890\n"
                                     << "test:0\tNoname\tfrontend-tester\tvirtual device\n"
                                     << "gone:0\tOld\tScanner\tflatbed scanner\n";
    QStringList first, last;
    whenShown("eztw32SelectSource", [&](QWidget* w) {
      auto* list = w->findChild<QListWidget*>("sources");
      QStringList rows;
      for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
      if (first.isEmpty()) first = rows;
      if (!w->findChild<QLabel*>("searchStatus")->text().startsWith("Searching")) {
        last = rows;
        qobject_cast<QDialog*>(w)->reject();
      }
    });
    QVERIFY(!eztw32_SelectImageSource(hwnd()));
    QVERIFY2(first.contains("Old Scanner (gone:0) (last seen)"), qPrintable(first.join("; ")));
    QVERIFY2(last.contains("Noname frontend-tester (test:0)"), qPrintable(last.join("; ")));
    QVERIFY2(!last.join(";").contains("gone:0"), qPrintable(last.join("; ")));
    QVERIFY2(!last.join(";").contains("last seen"), qPrintable(last.join("; ")));
  }
};

QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
