// SPDX-License-Identifier: MIT
// The source's own window on a network scanner through SANE's airscan
// backend (our loopback eSCL scanner), offscreen: airscan has no bit depth,
// so the window has no such row, and its resolutions come as a list.
#include <quillmere/eztw32fu.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "escl_env.h"

class SourceWindowAirscanTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    scanner_ = std::make_unique<eztwtest::EsclScanner>();
    QVERIFY(scanner_->running());
    quillmere::setMessageSink([](const std::string&, const std::string&) {});
    QVERIFY(eztw32_LoadDll() != 0);
    main_.show();
  }
  void cleanupTestCase() {
    eztw32_UnLoadDll();
    scanner_.reset();
  }

  void noDepthRowAndResolutionAsAList() {
    eztw32_SetHideUI(false);
    eztw32_SuppressErrorMessages(true);
    QVERIFY(eztw32_OpenSource(eztwtest::EsclScanner::kDevice));
    bool checked = false;
    QStringList resolutions;
    bool depth = true;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != "eztw32SourceDialog" || !w->isVisible() || checked) continue;
        checked = true;
        depth = w->findChild<QWidget*>("depth") != nullptr;
        if (auto* res = w->findChild<QComboBox*>("resolution"))
          for (int i = 0; i < res->count(); ++i) resolutions << res->itemText(i);
        w->findChild<QPushButton*>("cancelButton")->click();
      }
    });
    timer.start(30);
    QCOMPARE(eztw32_Acquire(static_cast<int32_t>(main_.winId())), 0);
    QVERIFY(checked);
    QVERIFY(!depth);
    QCOMPARE(resolutions, (QStringList{"75", "150", "300", "600"}));
    eztw32_CloseSource();
  }

 private:
  QWidget main_;
  std::unique_ptr<eztwtest::EsclScanner> scanner_;
};

QTEST_MAIN(SourceWindowAirscanTest)
#include "source_window_airscan_test.moc"
