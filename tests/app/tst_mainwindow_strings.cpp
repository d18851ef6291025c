/*
 * Compares the words, hints, shortcuts and pictures of a real main window with a table of literal
 * expectations. Each table row names one object; Qt Test runs the check once per row, all against
 * one shared window. The check finds the object by its name, reads what it shows in the way its
 * type calls for, and only then compares. Fields a row leaves out are still compared with their
 * defaults, so an unexpected hint or shortcut fails as well.
 */
#include "SortListViews.h"
#include "f_main.h"
#include "o_QZMenuStyler.h"
#include "ui_f_main.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

// The window's own words and pictures, letter for letter. Misspellings such as "Embaracadero" and
// "CBulder" are the designed texts; a well-meant correction must fail here.
class TestMainWindowStrings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first row, and literalStrings() dereferences m_window
    // without a null check, so the window has to be made here.
    void initTestCase() { m_window = std::make_unique<TFrmMain>(); }
    void cleanupTestCase() { m_window.reset(); }
    void literalStrings_data();
    void literalStrings();

private:
    // Owned here from initTestCase() to cleanupTestCase(), so the window is gone before the
    // application object is.
    std::unique_ptr<TFrmMain> m_window;
};

namespace {

// QImage's equality also looks at the pixel format, so two images with the same pixels can differ.
// Both sides of a comparison go through here first. A null image stays null.
QImage comparable(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A name with no such resource gives a null image rather than an error, which is why the caller
// checks for null before comparing. For example, "tb_vcpp" reads ":/artwork/tb_vcpp.png".
QImage artworkImage(const QString &name)
{
    return comparable(QImage(QStringLiteral(":/artwork/%1.png").arg(name)));
}

} // namespace

void TestMainWindowStrings::literalStrings_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("picture");
    QTest::addColumn<QString>("artwork");
    QTest::addColumn<QString>("shortcut");

    // The defaults are expectations too: an empty hint or shortcut must really be empty, and
    // picture -1 means that no picture may be found. Only an empty artwork name skips its
    // comparison.
    const auto row = [](const char *object, const char *caption, const char *hint = "", int picture = -1,
                        const char *artwork = "", const char *shortcut = "") {
        // The object name doubles as the row's tag, so a failure names the object. The values must
        // be streamed in the order in which the columns were added.
        QTest::newRow(object) << QString::fromUtf8(object) << QString::fromUtf8(caption) << QString::fromUtf8(hint)
                              << picture << QString::fromUtf8(artwork) << QString::fromUtf8(shortcut);
    };

    row("FrmMain", "Quzamo - Varnetto (VNTO)");

    // Toolbar: caption, hint (the tooltip), picture of ToolBarImageList.
    row("ToolButton6", "Open for Delphi", "Open a folder containing Embaracadero Delphi Source Files", 4, "tb_delphi");
    row("ToolButton5", "Open for CBuilder", "Open a folder containing Embaracadero CBulder Source Files", 3, "tb_cbuilder");
    // Picture numbers are positions in the image list, not in the toolbar.
    row("ToolButton1", "Open for VC++", "Open a folder containing Microsoft VC++ Source Files", 0, "tb_vcpp");
    row("ToolButton2", "Open for VC#", "Open a folder containing Microsoft VC# Source Files", 1, "tb_vcsharp");
    row("ToolButton3", "Open for VB.net", "Open a folder containing Microsoft VB.net Source Files", 2, "tb_vbnet");
    row("ToolButtonAllLanguages", "Open for All", "Open a folder containing Source Files of all known languages", 5,
        "tb_all");
    row("LogoImage", "", "Visit Varnetto Home");

    // Menu: caption, hint (the status tip the styler paints), picture of MenuImageList, shortcut.
    row("File1", "File");
    row("mnuOpenProjectFile", "Open Project File", "Open a single Delphi .dpr or .dpk file", 0, "menu_open_project",
        "Ctrl+O");
    row("mnuOpenFolder", "Open Folder", "Open a folder containing source code files", 1, "menu_open_folder");
    row("mnuOpenforDelphi", "Open for Delphi", "Open a folder containing Embaracadero Delphi Source Files", 5,
        "menu_open_delphi");
    // The menu hint has "CBuilder" where the toolbar's has "CBulder"; each is compared as it
    // stands. With no picture given, the action must report -1.
    row("mnuOpenforCBuilder", "Open for CBuilder", "Open a folder containing Embaracadero CBuilder Source Files");
    row("mnuOpenforVCPlusPlus", "Open for VC++", "Open a folder containing Microsoft VC++ Source Files");
    row("mnuOpenforVCSharp", "Open for VC#", "Open a folder containing Microsoft VC# Source Files");
    row("mnuOpenforVBnet", "Open for VB.net", "Open a folder containing Microsoft VB.net Source Files");
    row("mnuOpenForAllLanguages", "Open for All Languages", "Open a folder containing Source Files of all known languages",
        6, "menu_open_all", "Ctrl+Shift+O");
    row("mnuSkipIgnoredFiles", "Skip Ignored Files", "Leave out the files that git ignores");
    row("mnuSaveToTextFile1", "Save To CSV", "", 2, "menu_save");
    row("mnuSaveToTabDelimited", "Save To Tab Delimited", "", 2, "menu_save");
    row("mnuSaveReport", "Save Report...", "Saves the results of the current page as one self-contained HTML file", 2,
        "menu_save");
    row("mnuTerminate", "Terminate", "", 4, "menu_terminate", "Ctrl+Q");
    row("Help1", "Help");
    row("mnuAbout", "About...", "About Varnetto", 3, "menu_about");

    // Results view: tabs, groups, summary labels, gauge labels, the details list's columns.
    row("tabResults", "Results");
    row("grbSummary", "Summary");
    row("lblDocumentsFound", "Documents Found :");
    row("lblProjectName", "Project Name:");
    row("lblTotalLineCount", "Total Line Count :");
    row("lblEmptyLineCount", "Empty Line Count :");
    row("lblNormalLineCount", "Normal Line Count :");
    row("lblCommentLineCount", "Comment Line Count :");
    row("lblMixedLineCount", "Mixed Line Count :");
    row("lblNormalLinePercent", "Normal Line Percent:");
    row("lblEmptyLinePercent", "Empty Line Percent:");
    row("lblMixedLinePercent", "Mixed Line Percent :");
    row("lblCommentLinePercent", "Comment Line Percent :");
    row("GroupBox1", "Time Stats");
    row("TabSheet1", "Graphical View");
    row("lblNormalLines", "Normal Lines");
    row("lblMixedLines", "Mixed Lines");
    row("lblEmptyLines", "Empty Lines");
    row("lblCommentLines", "Comment Lines");
    // The two spaces are part of the expected text.
    row("tabTextView", "Detailed  View");
    row("tabLanguages", "Languages");
    // The position in this array is the column number in the list, and the loop's limit of 10 must
    // match the number of entries.
    const char *const columns[] = {"FileName", "Total", "Normal", "Mixed", "Comment",
                                   "Empty", "Normal%", "Mixed%", "Com.%", "Empty%"};
    for (int column = 0; column < 10; ++column) {
        // Column 3 becomes "DetailsListView/3", which literalStrings() splits again into object
        // name and column number. The byte array only has to last for the call, as row() copies
        // the text.
        const QByteArray name = "DetailsListView/" + QByteArray::number(column);
        row(name.constData(), columns[column]);
    }
}

void TestMainWindowStrings::literalStrings()
{
    QFETCH(QString, object);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(int, picture);
    QFETCH(QString, artwork);
    QFETCH(QString, shortcut);

    TFrmMain &window = *m_window;
    QString shownCaption, shownHint, shownShortcut;
    int shownPicture = -1;
    QImage shownImage;

    const QStringList column = object.split(QLatin1Char('/'));
    // findChild() searches below the window and cannot return the window itself, hence the
    // separate case. A name without a slash splits into one part, the whole name.
    QObject *found = object == QLatin1String("FrmMain") ? &window : window.findChild<QObject *>(column.first());
    QVERIFY2(found, qPrintable(object));
    QAction *action = qobject_cast<QAction *>(found);
    // A menu's title and hint are held by its menu action, so menus are read through the same
    // branch as commands.
    if (auto *menu = qobject_cast<QMenu *>(found))
        action = menu->menuAction();

    if (column.size() == 2) {
        const auto *list = qobject_cast<TSortModelView *>(found);
        QVERIFY(list);
        shownCaption = list->model()->headerData(column.at(1).toInt(), Qt::Horizontal).toString();
    } else if (action) {
        shownCaption = action->text();
        shownHint = action->statusTip();
        shownPicture = TqzMenuStyler::ImageIndex(action);
        shownShortcut = action->shortcut().toString(QKeySequence::PortableText);
        // A negative index means the action has no picture; shownImage then stays null.
        if (shownPicture >= 0)
            shownImage = window.MenuImageList()->Image(shownPicture);
    } else if (auto *button = qobject_cast<QToolButton *>(found)) {
        shownCaption = button->text();
        shownHint = button->toolTip();
        shownShortcut = button->shortcut().toString(QKeySequence::PortableText);
        // A button's icon does not tell its place in the image list. It is drawn at the list's own
        // picture size so that it can be matched pixel by pixel.
        const QImage icon = comparable(button->icon().pixmap(window.ToolBarImageList()->Width(),
                                                              window.ToolBarImageList()->Height()).toImage());
        // Without a match shownPicture stays -1, and the comparison with the row's number then
        // fails.
        for (int index = 0; index < window.ToolBarImageList()->Count(); ++index) {
            if (comparable(window.ToolBarImageList()->Image(index)) == icon)
                shownPicture = index;
        }
        shownImage = icon;
    } else if (auto *label = qobject_cast<QLabel *>(found)) {
        shownCaption = label->text();
        shownHint = label->toolTip();
    } else if (auto *group = qobject_cast<QGroupBox *>(found)) {
        shownCaption = group->title();
    } else if (found == &window) {
        shownCaption = window.windowTitle();
    } else {
        // A tab page: its caption is its tab's text.
        auto *page = qobject_cast<QWidget *>(found);
        QTabWidget *tabs = nullptr;
        // QTabWidget keeps its pages inside an inner stacked widget, so the page's direct parent
        // is not the tab widget. The walk goes upwards and ends at the nearest one.
        for (QWidget *up = page ? page->parentWidget() : nullptr; up && !tabs; up = up->parentWidget())
            tabs = qobject_cast<QTabWidget *>(up);
        // This also catches an object of a type that no branch handles: if it is not a widget,
        // page is null and the walk never starts.
        QVERIFY2(tabs, qPrintable(object));
        shownCaption = tabs->tabText(tabs->indexOf(page));
    }

    // Branches that do not read a hint, picture or shortcut leave the empty or -1 start value,
    // which the row's defaults match.
    QCOMPARE(shownCaption, caption);
    QCOMPARE(shownHint, hint);
    QCOMPARE(shownPicture, picture);
    QCOMPARE(shownShortcut, shortcut);
    if (!artwork.isEmpty()) {
        const QImage expected = artworkImage(artwork);
        // Two null images compare equal, so without this check a missing resource could pass
        // against a missing picture.
        QVERIFY(!expected.isNull());
        QCOMPARE(comparable(shownImage), expected);
    }
}

QTEST_MAIN(TestMainWindowStrings)
#include "tst_mainwindow_strings.moc"
