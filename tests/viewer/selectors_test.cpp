// SPDX-License-Identifier: GPL-2.0-or-later
// The directory and file selectors on real folder trees: what the tree and
// the list hold, and which user events they post.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QScrollBar>
#include <QTreeWidget>
#include <QtTest>

#include "dirselector.h"
#include "fileselector.h"
#include "testtree.h"

using Names = QList<QByteArray>;
using Events = QList<QPair<int, QByteArray>>;

namespace {

// One line per item: indent by depth, caption, "+" when expanded, "*" when
// it is the marked item.
void dump(const QTreeWidget* tree, const QTreeWidgetItem* item, int depth, QStringList& out) {
  // Walks the children depth first, each child before its own children, so the lines come out in
  // the order the tree shows them; the item passed in is never printed itself.
  for (int i = 0; i < item->childCount(); ++i) {
    const QTreeWidgetItem* child = item->child(i);
    // Two spaces per level: a child at depth 2 that is expanded and current comes out as "
    // 2002+*".
    out << QString(depth * 2, ' ') + child->text(0) + (child->isExpanded() ? "+" : "") +
               (tree->currentItem() == child ? "*" : "");
    dump(tree, child, depth + 1, out);
  }
}

// Starts from the invisible root at depth 0, so top-level items, the drives, carry no indent.
QStringList dump(const QTreeWidget* tree) {
  QStringList out;
  dump(tree, tree->invisibleRootItem(), 0, out);
  return out;
}

// Breadth-first search over every item, expanded or not; returns the first item whose PathRole
// bytes equal the path, or nullptr when none does.
QTreeWidgetItem* findByPath(QTreeWidget* tree, const QByteArray& path) {
  QList<QTreeWidgetItem*> pending{tree->invisibleRootItem()};
  while (!pending.isEmpty()) {
    QTreeWidgetItem* item = pending.takeFirst();
    // A byte comparison, so letter case counts and names that are not valid UTF-8 are matched by
    // their raw bytes.
    if (item->data(0, DirSelector::PathRole).toByteArray() == path) return item;
    for (int i = 0; i < item->childCount(); ++i) pending << item->child(i);
  }
  return nullptr;
}

// The captions of the file list, in row order.
QStringList listed(const FileSelector& files) {
  QStringList out;
  for (int i = 0; i < files.fileList->count(); ++i) out << files.fileList->item(i)->text();
  return out;
}

}  // namespace

// Each test builds its own selectors under a fresh host; the folder tree under tmp is built once
// for the whole class.
class SelectorsTest : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;
  // Bytes of the temporary folder, the prefix of every path the tests compare against.
  QByteArray root;
  // Parent of the selector made by makeDirs; resetting it deletes the selector with it, as Qt
  // parents own their children.
  std::unique_ptr<QWidget> host;
  // Made in init and deleted in cleanup, so each test sees only its own events.
  testtree::EventRecorder* recorder = nullptr;
  // Counts calls to the selector's beep hook; reset in init.
  int beeps = 0;

  // Replaces any previous host. When shown, the host is put on screen first and nullptr comes back
  // if it is never exposed, which is why those callers QVERIFY the result.
  DirSelector* makeDirs(const QByteArray& startDir, Names drives, bool shown = false) {
    host = std::make_unique<QWidget>();
    host->resize(400, 400);
    if (shown) {
      host->show();
      if (!QTest::qWaitForWindowExposed(host.get())) return nullptr;
    }
    auto* dirs = new DirSelector(host.get());
    dirs->startDir = startDir;
    // The drives are copied into the lambda, so every later query returns the same list.
    dirs->driveSource = [drives] { return drives; };
    // Captures this so that beeps can be counted instead of sounding.
    dirs->beep = [this] { ++beeps; };
    if (shown) dirs->show();  // on screen already while it is created
    // Position and size of the selector in the host; the tests read the position from the host's
    // lower-left corner.
    dirs->create({12, 12}, {168, 312});
    return dirs;
  }

 private slots:
  void initTestCase() {
    // The tree has a hidden folder, a PROG/PROGRAMS pair whose names share a prefix, and a plain
    // file under IMAGES, none of which may show up as a wrong directory entry.
    root = testtree::rootOf(tmp);
    QVERIFY(testtree::makeDirs(root, {"A", "IMAGES/2001", "IMAGES/2002/deep", "IMAGES/2002/more",
                                      "PROG/X", "PROGRAMS/Y", ".hidden/inner"}));
    QVERIFY(testtree::writeFile(root + "/IMAGES/readme.txt"));
  }
  void init() {
    beeps = 0;
    recorder = new testtree::EventRecorder;
    // take() hands back what has been recorded since the previous take, so this leaves the new
    // recorder empty.
    recorder->take();
  }
  void cleanup() {
    // The host goes first, so anything its widgets record while being destroyed still finds the
    // recorder.
    host.reset();
    delete recorder;
  }

  void geometryOfTheChildren() {
    DirSelector* dirs = makeDirs(root, {root});
    // y = 400 - 12 - 312 = 76: the 12 is measured upward from the host's bottom edge.
    QCOMPARE(dirs->geometry(), QRect(12, 400 - 12 - 312, 168, 312));
    // Inset by 4 on each side: 168 - 8 = 160 wide; 278 high leaves room for the drive list below.
    QCOMPARE(dirs->dirTree->geometry(), QRect(4, 4, 160, 278));
    // The drive list's top sits 26 pixels above the selector's bottom edge, at 312 - 26 = 286.
    QCOMPARE(dirs->driveList->geometry().top(), 312 - 26);
    QCOMPARE(dirs->driveList->geometry().width(), 160);
  }

  void treeAfterCreation() {
    // Both "/" and root contain the start directory; the drive list still ends on root.
    DirSelector* dirs = makeDirs(root, {"/", root});
    QCOMPARE(dirs->driveList->currentText(), QFile::decodeName(root));
    // Only the drive is expanded and marked; the hidden folder is absent, and the file under
    // IMAGES is not listed either.
    QCOMPARE(dump(dirs->dirTree), (QStringList{QFile::decodeName(root) + "+*", "  A", "  IMAGES",
                                               "  PROG", "  PROGRAMS"}));
    QCOMPARE(dirs->curDir(), root);
    // Creation posts exactly one event, code 100, with the current directory.
    QCOMPARE(recorder->take(), (Events{{100, root}}));
    const QTreeWidgetItem* drive = dirs->dirTree->topLevelItem(0);
    QCOMPARE(drive->data(0, DirSelector::PathRole).toByteArray(), root);
    QCOMPARE(drive->child(1)->data(0, DirSelector::PathRole).toByteArray(), root + "/IMAGES");
    QVERIFY(!drive->icon(0).isNull());
    // Reading the icon twice gives the same cache key, so the icon stays the same from one read to
    // the next.
    QCOMPARE(drive->icon(0).cacheKey(), drive->icon(0).cacheKey());
  }

  // Each row gives a start directory, the tree dump expected after creation, and the path posted
  // with the single code-100 event.
  void nestedTarget_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QByteArray>("posted");
    const QString r = QFile::decodeName(root);
    QTest::newRow("nested directory")
        << root + "/IMAGES/2002"
        << QStringList{r + "+",      "  A",        "  IMAGES+", "    2001",  "    2002+*",
                       "      deep", "      more", "  PROG",    "  PROGRAMS"}
        << root + "/IMAGES/2002";
    // "PROG" must not be taken as a match inside "PROGRAMS"; X is shown expanded although it has
    // no subdirectories.
    QTest::newRow("prefix sibling not taken")
        << root + "/PROG/X"
        << QStringList{r + "+", "  A", "  IMAGES", "  PROG+", "    X+*", "  PROGRAMS"}
        << root + "/PROG/X";
    // Lower case and a trailing separator still reach the directory, and the posted path is spelt
    // as on the disk.
    QTest::newRow("letter case differs from the disk")
        << root + "/images/2002/"
        << QStringList{r + "+",      "  A",        "  IMAGES+", "    2001",  "    2002+*",
                       "      deep", "      more", "  PROG",    "  PROGRAMS"}
        << root + "/IMAGES/2002";
    // The walk stops at the last component that exists: IMAGES is marked and its children are
    // listed unexpanded.
    QTest::newRow("missing component: deeper levels under the last found")
        << root + "/IMAGES/gone/deeper"
        << QStringList{r + "+", "  A", "  IMAGES+*", "    2001", "    2002", "  PROG", "  PROGRAMS"}
        << root + "/IMAGES";
  }
  void nestedTarget() {
    QFETCH(QByteArray, target);
    QFETCH(QStringList, tree);
    QFETCH(QByteArray, posted);
    // The row's target is the start directory, and root is the only drive.
    DirSelector* dirs = makeDirs(target, {root});
    QCOMPARE(dump(dirs->dirTree), tree);
    QCOMPARE(recorder->take(), (Events{{100, posted}}));
    QCOMPARE(dirs->dirTree->currentItem()->data(0, DirSelector::PathRole).toByteArray(), posted);
  }

  // After creation the start directory is moved outside every drive and the tree is rebuilt from
  // its invisible root.
  void targetOnAnotherVolumeShowsTheDrive() {
    DirSelector* dirs = makeDirs(root + "/PROG", {root});
    dirs->startDir = "/nowhere/else";
    // Drops the creation event so that only the rebuild's event is compared.
    recorder->take();
    // The target lies outside the drive, so the drive itself becomes current and marked.
    dirs->fillTree(dirs->dirTree->invisibleRootItem());
    QCOMPARE(dump(dirs->dirTree), (QStringList{QFile::decodeName(root) + "+*", "  A", "  IMAGES",
                                               "  PROG", "  PROGRAMS"}));
    QCOMPARE(dirs->curDir(), root);
    QCOMPARE(recorder->take(), (Events{{100, root}}));
  }

  void selectingAnItemRebuildsAroundIt() {
    DirSelector* dirs = makeDirs(root, {root}, true);
    QVERIFY(dirs);
    recorder->take();
    // Filling from an item makes it the current directory and rebuilds the tree around it,
    // expanded.
    dirs->fillTree(findByPath(dirs->dirTree, root + "/IMAGES"));
    QCOMPARE(dirs->curDir(), root + "/IMAGES");
    QCOMPARE(recorder->take(), (Events{{100, root + "/IMAGES"}}));
    const QTreeWidgetItem* images = findByPath(dirs->dirTree, root + "/IMAGES");
    QVERIFY(images && images->isExpanded());
    // Only the two subdirectories count; readme.txt is not a child.
    QCOMPARE(images->childCount(), 2);
    // The images rendered at 16 pixels are compared: the open folder for the expanded item, the
    // closed folder for its children.
    QCOMPARE(images->icon(0).pixmap(16).toImage(),
             QIcon(":/icons/icon101-open-folder.png").pixmap(16).toImage());
    QCOMPARE(images->child(0)->icon(0).pixmap(16).toImage(),
             QIcon(":/icons/icon102-closed-folder.png").pixmap(16).toImage());

    // Double click (item activation) does the same once the view is done.
    QTreeWidgetItem* y2002 = findByPath(dirs->dirTree, root + "/IMAGES/2002");
    // QTRY_COMPARE waits for the rebuild, which runs after the view has handled the activation;
    // last() is used because more than one event may be recorded on the way.
    emit dirs->dirTree->itemActivated(y2002, 0);
    QTRY_COMPARE(dirs->curDir(), root + "/IMAGES/2002");
    QCOMPARE(recorder->take().last(), (QPair<int, QByteArray>{100, root + "/IMAGES/2002"}));
  }

  // A has no subdirectories, so filling from it beeps once and leaves the tree, the current
  // directory and the event list unchanged.
  void directoryWithoutSubdirectoriesBeeps() {
    DirSelector* dirs = makeDirs(root, {root}, true);
    QVERIFY(dirs);
    const QStringList before = dump(dirs->dirTree);
    recorder->take();
    dirs->fillTree(findByPath(dirs->dirTree, root + "/A"));
    QCOMPARE(beeps, 1);
    QCOMPARE(dump(dirs->dirTree), before);
    QCOMPARE(dirs->curDir(), root);
    QVERIFY(recorder->take().isEmpty());
  }

  // Created on screen with a start directory that has no subdirectories: the
  // tree is built all the same.
  void visibleCreationShowsAStartDirectoryWithoutSubdirectories() {
    // Unlike filling from an item, creation with such a start directory neither beeps nor stays
    // silent: the directory becomes current and is posted.
    DirSelector* dirs = makeDirs(root + "/A", {root}, true);
    QVERIFY(dirs);
    QCOMPARE(beeps, 0);
    QCOMPARE(dirs->curDir(), root + "/A");
    QCOMPARE(recorder->take(), (Events{{100, root + "/A"}}));
  }

  // Marking an item posts its path, yet the current directory stays root and the tree keeps its
  // number of lines.
  void markingPostsWithoutRebuilding() {
    DirSelector* dirs = makeDirs(root, {root});
    const QStringList before = dump(dirs->dirTree);
    recorder->take();
    dirs->dirTree->setCurrentItem(findByPath(dirs->dirTree, root + "/PROG"));
    QCOMPARE(recorder->take(), (Events{{100, root + "/PROG"}}));
    QCOMPARE(dirs->curDir(), root);
    QCOMPARE(dump(dirs->dirTree).size(), before.size());
  }

  // The second drive is a folder inside the first; the start directory lies on the first.
  void choosingADrive() {
    DirSelector* dirs = makeDirs(root + "/PROG/X", {root, root + "/IMAGES"});
    recorder->take();
    dirs->driveList->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which is Qt's user-choice signal, so it is
    // emitted here by hand.
    emit dirs->driveList->activated(1);
    const QString images = QFile::decodeName(root + "/IMAGES");
    // The chosen drive becomes the only top-level item, expanded and marked.
    QCOMPARE(dump(dirs->dirTree), (QStringList{images + "+*", "  2001", "  2002"}));
    QCOMPARE(dirs->curDir(), root + "/IMAGES");
    QCOMPARE(recorder->take(), (Events{{100, root + "/IMAGES"}}));
  }

  // Drive text "/": children are "/name", not "//name".
  void volumeRootAsStartAndDrive() {
    // Uses the real filesystem root; only the form of the first child's path is checked, never its
    // name.
    DirSelector* dirs = makeDirs("/", {"/"});
    QCOMPARE(dirs->curDir(), QByteArray("/"));
    const QTreeWidgetItem* drive = dirs->dirTree->topLevelItem(0);
    QVERIFY(drive->childCount() > 0);
    const QByteArray first = drive->child(0)->data(0, DirSelector::PathRole).toByteArray();
    // On failure, the path is printed as the message.
    QVERIFY2(first.startsWith('/') && !first.startsWith("//"), first.constData());
  }

  // With no drives the combo box has no current index, yet the tree is still built and its current
  // item is IMAGES.
  void emptyDriveFieldStillEnds() {
    DirSelector* dirs = makeDirs(root + "/IMAGES", {});
    QCOMPARE(dirs->driveList->currentIndex(), -1);
    QCOMPARE(dirs->curDir(), root + "/IMAGES");
    QCOMPARE(dirs->dirTree->currentItem()->text(0), QString("IMAGES"));
  }

  // A folder of its own, so that the odd entries stay out of the shared tree.
  void awkwardDirectories() {
    testtree::TempDir other;
    const QByteArray r = other.path();
    QVERIFY(testtree::makeDirs(r, {"gone", "\xff\xfe/inner", "real"}));
    // l1 and l2 point at each other and lead nowhere, and neither is listed; self points at its
    // own folder.
    QCOMPARE(symlink("l2", (r + "/l1").constData()), 0);
    QCOMPARE(symlink("l1", (r + "/l2").constData()), 0);
    QCOMPARE(symlink(".", (r + "/self").constData()), 0);
    DirSelector* dirs = makeDirs(r, {r}, true);
    QVERIFY(dirs);
    // The name that is not valid UTF-8 comes after the others in the dump.
    QCOMPARE(dump(dirs->dirTree), (QStringList{QFile::decodeName(r) + "+*", "  gone", "  real",
                                               "  self", "  " + QFile::decodeName("\xff\xfe")}));

    // A non-UTF-8 name keeps its bytes in the path and can be entered.
    dirs->fillTree(findByPath(dirs->dirTree, r + "/\xff\xfe"));
    QCOMPARE(dirs->curDir(), r + "/\xff\xfe");
    QVERIFY(findByPath(dirs->dirTree, r + "/\xff\xfe/inner"));

    // A link to its own folder: one level per selection, never a walk.
    dirs->fillTree(findByPath(dirs->dirTree, r + "/\xff\xfe"));
    // Back to the drive, then into self: each fill goes one level deeper only, so self/self
    // appears and nothing recurses.
    dirs->fillTree(dirs->dirTree->topLevelItem(0));
    dirs->fillTree(findByPath(dirs->dirTree, r + "/self"));
    QCOMPARE(dirs->curDir(), r + "/self");
    QVERIFY(findByPath(dirs->dirTree, r + "/self/self"));

    // Removed while shown: the rebuild shows what is left.
    QTreeWidgetItem* gone = findByPath(dirs->dirTree, r + "/gone");
    QVERIFY(gone);
    QCOMPARE(rmdir((r + "/gone").constData()), 0);
    recorder->take();
    dirs->fillTree(gone);
    // curDir takes the removed path, while the rebuilt tree is marked at r and the event posts r.
    QCOMPARE(dirs->curDir(), r + "/gone");
    QCOMPARE(dump(dirs->dirTree), (QStringList{QFile::decodeName(r) + "+*", "  real", "  self",
                                               "  " + QFile::decodeName("\xff\xfe")}));
    QCOMPARE(recorder->take(), (Events{{100, r}}));

    // Root ignores permission bits, so the unreadable-folder case only makes sense for other
    // users.
    if (geteuid() != 0) {
      // Mode 0 makes the folder unreadable; filling from it still sets the current directory, and
      // mode 0755 is restored afterwards so the folder can be removed.
      QVERIFY(chmod((r + "/real").constData(), 0) == 0);
      dirs->fillTree(findByPath(dirs->dirTree, r + "/real"));
      QCOMPARE(dirs->curDir(), r + "/real");
      QVERIFY(chmod((r + "/real").constData(), 0755) == 0);
    }
  }

  // --- the file selector ---

  // Deep folders with long names: every name can be read, by scrolling
  // sideways or from the item's tooltip, and the control stays where it is.
  void deepTreeShowsWholeNames() {
    // Two long names, deep enough that the marked caption with its indentation is wider than the
    // view.
    const QByteArray deep = root +
                            "/IMAGES/2002/deep/Pictures of the family archive/"
                            "2024 summer holidays at the seaside";
    // mid(root.size() + 1) turns the path into one relative to root, without the leading
    // separator.
    QVERIFY(testtree::makeDirs(root, {deep.mid(root.size() + 1) + "/last stop/leaf"}));
    DirSelector* dirs = makeDirs(deep, {root});
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTreeWidget* tree = dirs->dirTree;
    QCOMPARE(dirs->geometry(), QRect(12, 400 - 12 - 312, 168, 312));
    QCOMPARE(tree->geometry(), QRect(4, 4, 160, 278));

    // The column is as wide as the widest name with its indentation, wider
    // than the view, and the view scrolls sideways to all of it.
    QTreeWidgetItem* marked = tree->currentItem();
    QCOMPARE(marked->data(0, DirSelector::PathRole).toByteArray(), deep);
    const QRect markedRect = tree->visualItemRect(marked);
    const int nameWidth = tree->fontMetrics().horizontalAdvance(marked->text(0));
    QScrollBar* bar = tree->horizontalScrollBar();
    QVERIFY(tree->header()->sectionSize(0) > tree->viewport()->width());
    QVERIFY(bar->maximum() > 0);
    // The horizontal range plus the view's width equals the column's width, so the scroll bar
    // reaches the column's right end.
    QCOMPARE(bar->maximum() + tree->viewport()->width(), tree->header()->sectionSize(0));
    // After the rebuild the marked item's name starts in view, one level's
    // line after the left edge (it is wider than the view itself).
    QVERIFY(nameWidth > tree->viewport()->width());
    // The marked name is wider than the view, so it starts between the view's left edge and one
    // indentation from it.
    QVERIFY2(markedRect.left() >= 0 && markedRect.left() <= tree->indentation(),
             qPrintable(QString::number(markedRect.left())));
    // A name that fits is shown whole: mark the last level's only child.
    dirs->fillTree(marked->child(0));
    // Delivers the scroll posted by the rebuild before the position is measured.
    QCoreApplication::sendPostedEvents();
    QTreeWidgetItem* stop = tree->currentItem();
    QCOMPARE(stop->text(0), QString("last stop"));
    const QRect stopRect = tree->visualItemRect(stop);
    QVERIFY(stopRect.left() >= 0);
    QVERIFY(stopRect.left() + tree->fontMetrics().horizontalAdvance(stop->text(0)) <
            tree->viewport()->width());
    QCOMPARE(tree->geometry(), QRect(4, 4, 160, 278));

    // Every item carries its full path as its tooltip.
    QList<QTreeWidgetItem*> pending{tree->topLevelItem(0)};
    int items = 0;
    while (!pending.isEmpty()) {
      QTreeWidgetItem* item = pending.takeFirst();
      QCOMPARE(item->toolTip(0),
               QFile::decodeName(item->data(0, DirSelector::PathRole).toByteArray()));
      ++items;
      for (int i = 0; i < item->childCount(); ++i) pending << item->child(i);
    }
    // More than eight items, so the check covers more than a handful of levels.
    QVERIFY(items > 8);
  }

  // Every move of the mark, by the arrow keys or by a click, keeps the marked
  // name in view sideways: whole where it fits, else from one level's line
  // before it. (QTreeView alone scrolls back to the far left whenever the
  // column is wider than the view.)
  void markedNameStaysInViewOnEveryMove() {
    const QByteArray deep = root +
                            "/IMAGES/2002/deep/Pictures of the family archive/"
                            "2024 summer holidays at the seaside";
    const QByteArray rel = deep.mid(root.size() + 1);
    QVERIFY(testtree::makeDirs(root, {rel + "/Day trips", rel + "/Harbour"}));
    DirSelector* dirs = makeDirs(deep, {root});
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTreeWidget* tree = dirs->dirTree;
    tree->setFocus();
    QScrollBar* bar = tree->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // Empty when the marked item is fully in view vertically, starts in view, and its icon plus
    // text either fits or begins within one indentation of the left edge; otherwise a message for
    // the failure.
    const auto nameInView = [tree]() -> QString {
      QTreeWidgetItem* item = tree->currentItem();
      if (!item) return "no marked item";
      const QRect rect = tree->visualItemRect(item);
      const int right = rect.left() + tree->iconSize().width() +
                        tree->fontMetrics().horizontalAdvance(item->text(0));
      const int width = tree->viewport()->width();
      const bool visible = rect.top() >= 0 && rect.bottom() < tree->viewport()->height();
      if (visible && rect.left() >= 0 && (right <= width || rect.left() <= tree->indentation()))
        return {};
      return QString("%1 at %2..%3 of %4, scrolled %5")
          .arg(item->text(0))
          .arg(rect.left())
          .arg(right)
          .arg(width)
          .arg(tree->horizontalScrollBar()->value());
    };
    QCOMPARE(nameInView(), QString());
    // Down goes through deep's two children; Up then climbs back to its parent and its
    // grandparent.
    const QStringList expected{"Day trips", "Harbour", "Day trips",
                               "2024 summer holidays at the seaside",
                               "Pictures of the family archive"};
    const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up};
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(tree, keys[i]);
      QCOMPARE(tree->currentItem()->text(0), expected[i]);
      QCOMPARE(nameInView(), QString());
    }
    // A click on the deep child, seen at the far left, brings its name in.
    bar->setValue(0);
    // current is "Pictures of the family archive"; two levels down, past the holidays folder, is
    // "Day trips".
    QTreeWidgetItem* child = tree->currentItem()->child(0)->child(0);
    QCOMPARE(child->text(0), QString("Day trips"));
    const QRect rect = tree->visualItemRect(child);
    // x is clamped to two pixels inside the viewport's right edge, so the click lands on the row
    // even when the item starts out of view.
    QTest::mouseClick(
        tree->viewport(), Qt::LeftButton, {},
        QPoint(qMin(rect.left() + 4, tree->viewport()->width() - 2), rect.center().y()));
    QCOMPARE(tree->currentItem(), child);
    QCOMPARE(nameInView(), QString());
  }

  // Dotted lines join the items: in the column of the drive's children,
  // between its first and its last child, there is line ink.
  void linesBetweenItems() {
    // The drive has four children, so there is a span between the first and last child to scan.
    DirSelector* dirs = makeDirs(root, {root});
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTreeWidget* tree = dirs->dirTree;
    QTreeWidgetItem* drive = tree->topLevelItem(0);
    QVERIFY(drive->childCount() >= 3);
    const QRect first = tree->visualItemRect(drive->child(0));
    const QRect last = tree->visualItemRect(drive->child(drive->childCount() - 1));
    const QImage shot = tree->viewport()->grab().toImage();
    const QColor base = tree->palette().color(QPalette::Base);
    // The children's level column starts one indentation in.
    const int column = tree->indentation() - tree->horizontalScrollBar()->value();
    int ink = 0;
    // Counts pixels that differ from the base colour, row by row from the first child's centre to
    // the last child's centre.
    for (int y = first.center().y(); y <= last.center().y(); ++y)
      for (int x = column; x < column + tree->indentation(); ++x)
        if (shot.pixelColor(x, y) != base) ++ink;
    // Ink on at least a third of the rows scanned is enough to be taken for a dotted line.
    QVERIFY2(ink >= (last.center().y() - first.center().y()) / 3, qPrintable(QString::number(ink)));
  }

  void fileList_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // Listed in pattern order; d.JPG shows that the match ignores case, while .hidden.png and the
    // folder folder.png are left out.
    QTest::newRow("pattern order, not name order")
        << "*.BMP *.EMF *.GIF *.JPG *.PNG" << QStringList{"b.bmp", "c.gif", "d.JPG", "a.png"};
    QTest::newRow("runs of blanks") << "  *.GIF    *.BMP " << QStringList{"c.gif", "b.bmp"};
    QTest::newRow("duplicates under overlapping patterns")
        << "*.* *.BMP" << QStringList{"a.png", "b.bmp", "c.gif", "d.JPG", "notes", "b.bmp"};
    // An empty filter lists nothing.
    QTest::newRow("empty filter") << "" << QStringList{};
  }
  void fileList() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    testtree::TempDir dir;
    const QByteArray d = dir.path();
    for (const char* name : {"a.png", "b.bmp", "c.gif", "d.JPG", "notes", ".hidden.png"})
      QVERIFY(testtree::writeFile(d + "/" + name));
    QVERIFY(testtree::makeDirs(d, {"folder.png", "sub"}));

    QWidget host;
    host.resize(400, 400);
    FileSelector files(&host);
    files.create({192, 12}, {168, 312});
    QCOMPARE(files.geometry(), QRect(192, 400 - 12 - 312, 168, 312));
    QCOMPARE(files.fileList->geometry(), QRect(4, 4, 160, 278));
    // Before any setFilesTo, the filter is "*.*" and the list is empty.
    QCOMPARE(files.extList->currentText(), QString("*.*"));
    QCOMPARE(files.fileList->count(), 0);

    // The first entry of the list becomes the current filter.
    files.setFilesTo(d, QStringList{filter, "*.PNG"});
    QCOMPARE(files.extList->currentText(), filter);
    QCOMPARE(listed(files), expected);
    // names() has as many entries as the list shows.
    QCOMPARE(files.names().size(), expected.size());
  }

  void setFilesToArgumentsByType() {
    QTemporaryDir one, two;
    const QByteArray d1 = testtree::rootOf(one), d2 = testtree::rootOf(two);
    QVERIFY(testtree::writeFile(d1 + "/x.jpg") && testtree::writeFile(d1 + "/y.png"));
    QVERIFY(testtree::writeFile(d2 + "/z.jpg") && testtree::writeFile(d2 + "/w.png"));
    QWidget host;
    host.resize(400, 400);
    FileSelector files(&host);
    files.create({192, 12}, {168, 312});
    // Only the current filter, the first one, is applied, so y.png is left out.
    files.setFilesTo(d1, QStringList{"*.JPG", "*.PNG"});
    QCOMPARE(listed(files), QStringList{"x.jpg"});

    // A directory alone keeps both filters and the current one.
    files.setFilesTo(d2);  // directory alone: filters stay
    QCOMPARE(files.extList->count(), 2);
    QCOMPARE(listed(files), QStringList{"z.jpg"});

    // A null QVariant leaves the directory as it was.
    files.setFilesTo(QVariant(), QStringList{"*.PNG"});  // list alone: directory stays
    QCOMPARE(listed(files), QStringList{"w.png"});

    // Neither argument has a usable type; both are ignored, but the list is filled again.
    files.setFilesTo(42, 3.5);  // wrong types: ignored, refilled anyway
    QCOMPARE(files.extList->currentText(), QString("*.PNG"));
    QCOMPARE(listed(files), QStringList{"w.png"});

    // Choosing another filter refills.
    files.setFilesTo(QVariant(), QStringList{"*.PNG", "*.JPG"});
    // Index 1 is "*.JPG", and activated is emitted by hand because setCurrentIndex does not emit
    // it.
    files.extList->setCurrentIndex(1);
    emit files.extList->activated(1);
    QCOMPARE(listed(files), QStringList{"z.jpg"});

    // A directory that does not exist gives an empty list.
    files.setFilesTo(d2 + "/vanished");
    QCOMPARE(files.fileList->count(), 0);
  }

  void markAndSelectPostFullPath_data() {
    QTest::addColumn<QByteArray>("suffix");
    QTest::newRow("plain directory") << QByteArray("");
    QTest::newRow("directory ending in the separator") << QByteArray("/");
  }
  // With or without a trailing separator, the posted path has exactly one separator before the
  // file name.
  void markAndSelectPostFullPath() {
    QFETCH(QByteArray, suffix);
    testtree::TempDir dir;
    const QByteArray d = dir.path();
    // One name has non-ASCII bytes, so the posted path is checked byte for byte.
    QVERIFY(testtree::writeFile(d + "/a.jpg") && testtree::writeFile(d + "/\xe9t\xe9.jpg"));
    QWidget host;
    host.resize(400, 400);
    FileSelector files(&host);
    files.create({192, 12}, {168, 312});
    files.setFilesTo(d + suffix, QStringList{"*.JPG"});
    QCOMPARE(files.fileList->count(), 2);
    // Filling the list posts nothing while no row is marked.
    QVERIFY(recorder->take().isEmpty());  // nothing while nothing is marked

    files.fileList->setCurrentRow(1);
    // Marking posts code 101 with the full path.
    QCOMPARE(recorder->take(), (Events{{101, d + "/\xe9t\xe9.jpg"}}));
    emit files.fileList->itemActivated(files.fileList->item(1));
    // Activation, a double click, posts code 102 with the same path.
    QCOMPARE(recorder->take(), (Events{{102, d + "/\xe9t\xe9.jpg"}}));

    // An empty list posts nothing.
    files.setFilesTo(QVariant(), QStringList{"*.NONE"});
    // Called directly with nothing listed; it must post nothing.
    files.fileSelected();
    QVERIFY(recorder->take().isEmpty());
  }
};

// Creates the application and runs the private slots in declaration order, with init and cleanup
// around each test.
QTEST_MAIN(SelectorsTest)
#include "selectors_test.moc"
