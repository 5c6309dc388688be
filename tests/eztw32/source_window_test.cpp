// SPDX-License-Identifier: MIT
// The source's own window (offscreen): each number shown with its
// constraint and unit, a list as a list and a range with its step, a value
// outside them refused and marked instead of changed, and only the options
// the device has. Once through the library against SANE's test scanner,
// once through the windows plugin alone with option sets of the test's own.
#include <dlfcn.h>
#include <quillmere/eztw32fu.h>

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "plugin_api.h"
#include "sane_env.h"

using namespace eztwtest;
using eztw::ui::NumberOption;
using eztw::ui::SourceSettings;
using eztw::ui::Unit;

namespace {

QString hint(QWidget* window, const char* name) {
  auto* label = window->findChild<QLabel*>(QString(name) + "Hint");
  return label ? label->text() : QString("<no hint>");
}

// The labels of the window's form, in order.
QStringList formLabels(QWidget* window) {
  QStringList labels;
  auto* form = window->findChild<QFormLayout*>();
  if (!form) return labels;
  for (int row = 0; row < form->rowCount(); ++row)
    if (auto* item = form->itemAt(row, QFormLayout::LabelRole))
      if (auto* label = qobject_cast<QLabel*>(item->widget())) labels << label->text();
  return labels;
}

// Types into a field as a user does: selected whole, then the keys.
void typeInto(QLineEdit* field, const QString& text) {
  field->selectAll();
  QTest::keyClicks(field, text);
}

bool refused(QLineEdit* field) { return field->property("refused").toBool(); }

}  // namespace

class SourceWindowTest : public QObject {
  Q_OBJECT

 public:
  SourceWindowTest() { main_.resize(300, 200); }

 private:
  // Runs act once on the source's window as soon as it shows.
  void whenShown(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(scope_.get());
    connect(timer, &QTimer::timeout, this, [timer, act] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == eztw::ui::kSourceDialog && w->isVisible()) {
          timer->stop();
          act(w);
          return;
        }
    });
    timer->start(30);
  }
  void click(QWidget* w, const char* name) {
    auto* b = w->findChild<QPushButton*>(name);
    QVERIFY(b);
    b->click();
  }
  // The plugin's windows, loaded as the library loads them.
  eztw::ui::Windows* plugin(int version = eztw::ui::kInterfaceVersion) {
    void* handle = ::dlopen(EZTW32_QT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    auto entry = reinterpret_cast<eztw::ui::EntryPoint>(::dlsym(handle, eztw::ui::kEntryPoint));
    return entry ? entry(version) : nullptr;
  }

  QWidget main_;
  std::unique_ptr<QObject> scope_;
  std::unique_ptr<SaneEnv> env_;

 private slots:
  void initTestCase() {
    quillmere::setMessageSink([](const std::string&, const std::string&) {});
    QVERIFY(eztw32_LoadDll() != 0);
    main_.show();
    eztw32_SetAppTitle("Source window test");
  }
  void init() {
    env_ = std::make_unique<SaneEnv>();
    scope_ = std::make_unique<QObject>();
    eztw32_SetHideUI(false);
    eztw32_SuppressErrorMessages(true);
  }
  void cleanup() {
    scope_.reset();
    env_.reset();
  }
  void cleanupTestCase() { eztw32_UnLoadDll(); }

  // SANE's test scanner: modes and bit depths are lists, resolution and the
  // scan area ranges with a step. 210 mm typed where 200 is the most stays
  // 210, marked, and Scan waits; a value in range scans with it.
  void testScannerShowsConstraintsAndRefusesOutOfRange() {
    bool checked = false;
    whenShown([&](QWidget* w) {
      auto done = qScopeGuard([&] { click(w, "cancelButton"); });
      // Keys go where they would for a user: to the active window's focus.
      w->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(w));
      QCOMPARE(formLabels(w), (QStringList{"Mode:", "Bit depth:", "Resolution:", "Source:", "Left:",
                                           "Top:", "Right:", "Bottom:"}));
      auto* depth = w->findChild<QComboBox*>("depth");
      QVERIFY(depth);
      QStringList depths;
      for (int i = 0; i < depth->count(); ++i) depths << depth->itemText(i);
      QCOMPARE(depths, (QStringList{"1", "8", "16"}));
      QCOMPARE(hint(w, "depth"), QString("bit"));
      QVERIFY(w->findChild<QLineEdit*>("resolution"));
      QCOMPARE(hint(w, "resolution"), QString("1 \u2013 1200 dpi, step 1"));
      QCOMPARE(hint(w, "right"), QString("0 \u2013 200 mm, step 1"));

      auto* right = w->findChild<QLineEdit*>("right");
      auto* scan = w->findChild<QPushButton*>("scanButton");
      QVERIFY(right && scan);
      QVERIFY(scan->isEnabled());
      typeInto(right, "210");
      QCOMPARE(right->text(), QString("210"));
      QVERIFY(refused(right));
      QVERIFY(right->toolTip().contains("210"));
      QVERIFY(!scan->isEnabled());
      QTest::keyClick(w, Qt::Key_Return);
      QVERIFY(w->isVisible());  // Return did not scan
      QCOMPARE(right->text(), QString("210"));
      // Off the step, and not a number: refused alike.
      typeInto(right, "60.5");
      QVERIFY(refused(right));
      typeInto(right, "sixty");
      QVERIFY(refused(right));
      // A right edge left of the left one is refused too.
      typeInto(right, "0");
      QVERIFY(refused(right));
      typeInto(right, "60");
      QVERIFY(!refused(right));
      QVERIFY(scan->isEnabled());
      typeInto(w->findChild<QLineEdit*>("resolution"), "60");
      checked = true;
      done.dismiss();
      click(w, "scanButton");
    });
    const int32_t h = eztw32_Acquire(static_cast<int32_t>(main_.winId()));
    QVERIFY(checked);
    QVERIFY(h != 0);
    QCOMPARE(eztw32_DIB_XResolution(h), 60);
    // 60 mm at 60 dpi, about 142 pixels (80 mm gives 188 the way the test
    // scanner rounds).
    QVERIFY2(qAbs(eztw32_DIB_Width(h) - 141) <= 1,
             qPrintable(QString::number(eztw32_DIB_Width(h))));
    eztw32_FreeNative(h);
  }

  // The plugin refuses an interface version other than its own.
  void pluginRefusesAnotherVersion() {
    QVERIFY(plugin());
    QVERIFY(!plugin(eztw::ui::kInterfaceVersion - 1));
    QVERIFY(!plugin(eztw::ui::kInterfaceVersion + 1));
  }

  // A device like SANE's airscan backend: no bit depth, resolution a list.
  // Nothing of the missing option is on screen, and the list is a list.
  void deviceWithoutDepthAndResolutionList() {
    eztw::ui::Windows* windows = plugin();
    QVERIFY(windows);
    SourceSettings now;
    now.modes = {"Color", "Gray"};
    now.mode = "Gray";
    now.resolution = NumberOption{{75, 150, 300, 600}, 0, 0, 0, 300, Unit::Dpi};
    bool checked = false;
    whenShown([&](QWidget* w) {
      auto done = qScopeGuard([&] { click(w, "cancelButton"); });
      // Keys go where they would for a user: to the active window's focus.
      w->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(w));
      QCOMPARE(formLabels(w), (QStringList{"Mode:", "Resolution:"}));
      QVERIFY(!w->findChild<QWidget*>("depth"));
      QVERIFY(!w->findChild<QWidget*>("source"));
      QVERIFY(!w->findChild<QWidget*>("left"));
      // No widget of the window lies over the "Mode:" label.
      auto* form = w->findChild<QFormLayout*>();
      QWidget* modeLabel = form->itemAt(0, QFormLayout::LabelRole)->widget();
      for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != modeLabel && child->isVisible())
          QVERIFY2(!child->geometry().intersects(modeLabel->geometry()),
                   qPrintable(child->objectName()));
      auto* res = w->findChild<QComboBox*>("resolution");
      QVERIFY(res);
      QStringList values;
      for (int i = 0; i < res->count(); ++i) values << res->itemText(i);
      QCOMPARE(values, (QStringList{"75", "150", "300", "600"}));
      QCOMPARE(res->currentText(), QString("300"));
      QCOMPARE(hint(w, "resolution"), QString("dpi"));
      res->setCurrentIndex(3);
      checked = true;
      done.dismiss();
      click(w, "scanButton");
    });
    const auto chosen = windows->sourceDialog(0, now, "no depth");
    QVERIFY(checked);
    QVERIFY(chosen);
    QVERIFY(!chosen->depth);
    QVERIFY(chosen->resolution);
    QCOMPARE(chosen->resolution->value, 600.0);
    QCOMPARE(chosen->mode, std::string("Gray"));
  }

  // A range with a coarse step and a number without a unit: the bounds and
  // the step are shown, a value between steps is refused.
  void rangeWithStep() {
    eztw::ui::Windows* windows = plugin();
    QVERIFY(windows);
    SourceSettings now;
    now.resolution = NumberOption{{}, 50, 1200, 50, 100, Unit::Dpi};
    now.depth = NumberOption{{}, 1, 16, 0, 8, Unit::None};
    bool checked = false;
    whenShown([&](QWidget* w) {
      auto done = qScopeGuard([&] { click(w, "cancelButton"); });
      QCOMPARE(hint(w, "resolution"), QString("50 \u2013 1200 dpi, step 50"));
      QCOMPARE(hint(w, "depth"), QString("1 \u2013 16"));
      auto* res = w->findChild<QLineEdit*>("resolution");
      QVERIFY(res);
      QCOMPARE(res->text(), QString("100"));
      typeInto(res, "75");
      QVERIFY(refused(res));
      QVERIFY(!w->findChild<QPushButton*>("scanButton")->isEnabled());
      typeInto(res, "250");
      QVERIFY(!refused(res));
      checked = true;
      done.dismiss();
      click(w, "scanButton");
    });
    const auto chosen = windows->sourceDialog(0, now, "steps");
    QVERIFY(checked);
    QVERIFY(chosen && chosen->resolution);
    QCOMPARE(chosen->resolution->value, 250.0);
  }
};

QTEST_MAIN(SourceWindowTest)
#include "source_window_test.moc"
