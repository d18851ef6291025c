/*
 * Tests the about window through ShowAbout, which returns only after the window has closed. A test
 * therefore arms whenAboutShown first and calls ShowAbout second; the armed timer finds the window
 * through the global FrmAbout, lets a callback copy out what is to be checked, and closes it. The
 * checks mostly follow once ShowAbout is back, on the copies. Links are checked on a window the
 * test owns itself, with a recorder in place of the desktop's handlers.
 */
#include "f_About.h"

#include "Exceptions.h"
#include "VntoConfig.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>

// Stands in for the desktop's default handlers and records what was opened.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // In order of opening; emptied by init() before each test function.
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

namespace {

enum class CloseBy { OkButton, WindowClose, EscapeKey };

// ShowAbout runs its own modal loop: this waits inside it for the window, lets the test look at
// it, then closes it the way a user would.
void whenAboutShown(CloseBy how, std::function<void(TFrmAbout *)> look = {})
{
    // The call returns with only the timer armed, so the lambda below holds its own copies of
    // `how` and `look`. What `look` captures by reference stays valid because the test is still
    // inside ShowAbout when it runs.
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, how, look] {
        TFrmAbout *window = FrmAbout;
        if (!window || !window->isVisible() || !QTest::qWaitForWindowExposed(window))
            return;
        // Stopped before `look` runs: a callback may turn the event loop itself, as the wait in
        // screenshot() does, and the timer would fire again.
        poll->stop();
        poll->deleteLater();
        if (look)
            look(window);
        // Closing comes last, since it ends the modal loop and the window is freed afterwards;
        // `look` must not keep the plain pointer.
        if (how == CloseBy::OkButton)
            QTest::mouseClick(window->btnOk, Qt::LeftButton);
        else if (how == CloseBy::EscapeKey)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->close();
    });
    poll->start();
}

QList<QStringList> rowsOf(const TqzFileInfoListView *view)
{
    // Caption and value are copied as strings, top row first, so the result outlives the view.
    QList<QStringList> rows;
    for (int row = 0; row < view->topLevelItemCount(); ++row)
        rows << QStringList{view->RowCaption(row), view->RowValue(row)};
    return rows;
}

// One entry for each text block of the memo. The comparison is exact, so the spaces at the ends of
// some lines and the empty lines count.
const QStringList memoLines = {
    QStringLiteral("Varnetto (VNTO)"),
    QString(),
    QStringLiteral("is an application that can parse a delphi project "),
    QStringLiteral("file (.dpr,.dpk) or a folder"),
    QStringLiteral("and count source code documents, total line "),
    QStringLiteral("count, comment line count,"),
    QStringLiteral("normal line count, mixed line count and also a "),
    QStringLiteral("percentage representantion"),
    QStringLiteral("of all these values per document and overall."),
    QString(),
    QStringLiteral("It can export it's results in a text file."),
    QString(),
    QString(),
    QString(),
    QStringLiteral("All logos displayed are property of their "),
    QStringLiteral("respectful owners"),
};

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

    UrlRecorder recorder;

private slots:
    // Runs once before the first test. The handler is called by its name, "open", which is why
    // UrlRecorder declares it as a slot.
    void initTestCase()
    {
        // No test may start a real browser or mail program.
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    }
    void cleanupTestCase()
    {
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    void init() { recorder.opened.clear(); }

    void showsOwnVersionBlockAndDescription()
    {
        // These are filled while the window lives and compared after it is gone. canMaximise
        // starts as true, the value the test rejects, so a callback that never ran cannot pass for
        // a good result.
        QList<QStringList> rows;
        QList<int> widths;
        QStringList memo;
        QSize clientSize;
        bool canMaximise = true;
        QPoint offCentre;
        whenAboutShown(CloseBy::OkButton, [&](TFrmAbout *window) {
            rows = rowsOf(window->qzFileInfoListView1);
            widths = {window->qzFileInfoListView1->columnWidth(0),
                      window->qzFileInfoListView1->columnWidth(1)};
            for (QTextBlock block = window->InfoMemo->document()->begin(); block.isValid();
                 block = block.next())
                memo << block.text();
            clientSize = window->size();
            canMaximise = window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
            // How far the middle of the window, frame included, lies from the middle of the screen
            // area left free by panels; (0, 0) is exactly centred.
            offCentre = window->frameGeometry().center()
                - window->screen()->availableGeometry().center();
        });
        ShowAbout();

        // The test executable carries the program's version block too.
        const QList<QStringList> expectedRows = {
            {QStringLiteral("CompanyName"), QStringLiteral("Quzamo")},
            {QStringLiteral("File Description"), QString()},
            {QStringLiteral("FileName"), QCoreApplication::applicationFilePath()},
            {QStringLiteral("File Version"), QStringLiteral("1.0.25.6")},
            {QStringLiteral("Internal Name"), QStringLiteral("Varnetto")},
            {QStringLiteral("Legal Copyright"), QStringLiteral("Quzamo")},
            {QStringLiteral("Legal TradeMarks"), QStringLiteral("Quzamo")},
            {QStringLiteral("Original Filename"), QString()},
            {QStringLiteral("Product Name"), QStringLiteral("Varnetto")},
            {QStringLiteral("Product Version"), QStringLiteral("1.0.25.0")},
        };
        QCOMPARE(rows, expectedRows);
        QCOMPARE(widths, (QList<int>{100, 135}));
        QCOMPARE(memo, memoLines);
        QCOMPARE(clientSize, QSize(480, 458));
        QVERIFY(!canMaximise);
        // Before mapping, Qt can only estimate the frame a window manager adds (up to 10 x 40).
        QVERIFY2(qAbs(offCentre.x()) <= 10 && qAbs(offCentre.y()) <= 40,
                 qPrintable(QStringLiteral("%1,%2 off the screen centre")
                                .arg(offCentre.x())
                                .arg(offCentre.y())));
    }

    void everyShowingIsAFreshWindowFreedOnClose_data()
    {
        // Each row below runs the test function once more, with `how` fetched by this column name.
        QTest::addColumn<CloseBy>("how");
        QTest::newRow("Ok button") << CloseBy::OkButton;
        QTest::newRow("window close") << CloseBy::WindowClose;
        QTest::newRow("Escape key") << CloseBy::EscapeKey;
    }
    void everyShowingIsAFreshWindowFreedOnClose()
    {
        QFETCH(CloseBy, how);
        // A QPointer turns null when its object is destroyed, so it can be asked about a window
        // that no longer exists.
        QPointer<TFrmAbout> first, second;
        whenAboutShown(how, [&](TFrmAbout *window) { first = window; });
        ShowAbout();
        QVERIFY(first.isNull());
        // The global must be cleared as well: whenAboutShown takes any non-null FrmAbout for the
        // window to look at, and the second showing would start from a dangling pointer.
        QCOMPARE(FrmAbout, nullptr);

        // A failed comparison in this callback leaves only the callback; the timer still closes
        // the window, so ShowAbout can return.
        whenAboutShown(how, [&](TFrmAbout *window) {
            second = window;
            // Filled by this showing, not left over from the one before.
            QCOMPARE(window->qzFileInfoListView1->topLevelItemCount(), 10);
        });
        ShowAbout();
        QVERIFY(second.isNull());
        QCOMPARE(FrmAbout, nullptr);
    }

    // Escape in a caption's editor ends the edit, not the window.
    void onlyCaptionsCanBeEdited()
    {
        // Each flag starts as the opposite of what is expected, so the test fails if the callback
        // never runs.
        bool captionEdited = false, valueEdited = true, openAfterEscape = false;
        QString caption, value;
        whenAboutShown(CloseBy::OkButton, [&](TFrmAbout *window) {
            TqzFileInfoListView *list = window->qzFileInfoListView1;
            // Row 3, counted from 0, is "File Version" in the rows expected by the first test.
            QTreeWidgetItem *row = list->topLevelItem(3);
            // Only a visible editor counts: the view hides a closed one and deletes it later, so
            // it may still be among the children.
            const auto editor = [list]() -> QLineEdit * {
                for (QLineEdit *edit : list->viewport()->findChildren<QLineEdit *>())
                    if (edit->isVisible())
                        return edit;
                return nullptr;
            };
            list->editItem(row, 0);
            if (QLineEdit *edit = editor()) {
                captionEdited = true;
                edit->selectAll();
                QTest::keyClicks(edit, QStringLiteral("Changed"));
                // Escape drops the typed "Changed", which is why the caption is still "File
                // Version" at the end.
                QTest::keyClick(edit, Qt::Key_Escape);
            }
            // Both halves matter: the key must have closed the editor and must not have reached
            // the window.
            openAfterEscape = window->isVisible() && !editor();
            list->editItem(row, 1);
            valueEdited = editor() != nullptr;
            caption = row->text(0);
            value = row->text(1);
        });
        ShowAbout();
        QVERIFY(captionEdited);
        QVERIFY(openAfterEscape);
        QVERIFY(!valueEdited);
        QCOMPARE(caption, QStringLiteral("File Version"));
        QCOMPARE(value, QStringLiteral("1.0.25.6"));
    }

    void missingExecutableRaisesAfterWindowIsFreed()
    {
        const QString missing = QStringLiteral("/nonexistent-vnto-folder/varnetto");
        // No whenAboutShown is armed, as the error is expected before any modal loop starts;
        // nothing here would close a window that did open.
        try {
            ShowAboutFor(missing);
            QFAIL("no exception for a missing executable");
        } catch (const EVntoError &error) {
            QCOMPARE(error.message(), missing + QStringLiteral(" file does not exist!"));
        }
        QCOMPARE(FrmAbout, nullptr);
        // The list holds hidden windows too, so one that was created but never shown would also be
        // found.
        const QWidgetList windows = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(windows.begin(), windows.end(),
                             [](QWidget *w) { return qobject_cast<TFrmAbout *>(w); }));
    }

    void bannerAndLinkOpenHomePage()
    {
        // Shown without a modal loop, so the clicks can be sent straight from the test.
        TFrmAbout window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // fromUserInput fills in a scheme if the setting has none, giving a full URL to compare
        // with the recorded ones.
        const QUrl home = QUrl::fromUserInput(QString::fromUtf8(VntoConfig::HomePage));

        QCOMPARE(window.qzLinkLabel1->text(), home.host());
        // Needed beside the comparison above, which an empty label and an empty host would also
        // satisfy.
        QVERIFY(!window.qzLinkLabel1->text().isEmpty());
        QCOMPARE(window.qzLinkLabel1->LinkType(), ltURL);
        QVERIFY(window.qzLinkLabel1->isVisible());

        QTest::mouseClick(window.qzLinkLabel1, Qt::LeftButton);
        QCOMPARE(recorder.opened, QList<QUrl>{home});
        QTest::mouseClick(window.Image1, Qt::LeftButton);
        QCOMPARE(recorder.opened, (QList<QUrl>{home, home}));
        // Only the left button opens the page: after two left clicks the count stays at 2.
        QTest::mouseClick(window.Image1, Qt::RightButton);
        QCOMPARE(recorder.opened.size(), 2);
    }

    // Runs under a real X server only (its own CTest entry); saves the window as the user sees it.
    void screenshot()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server");
        QImage shot;
        // Left at zero by a callback that never ran, they fail the check below, as 0 < 0 is false.
        int memoTextBottom = 0, memoHeight = 0;
        whenAboutShown(CloseBy::OkButton, [&](TFrmAbout *window) {
            // An exposed window need not be fully painted yet; the grab takes what is on the
            // screen, so painting gets 200 ms to finish.
            QTest::qWait(200);
            shot = window->screen()->grabWindow(window->winId()).toImage();
            // The memo cannot be scrolled (it is disabled), so all of its text must be in view.
            QTextCursor end(window->InfoMemo->document());
            end.movePosition(QTextCursor::End);
            // cursorRect is in viewport coordinates, so the bottom of the last line can be
            // compared directly with the viewport's height.
            memoTextBottom = window->InfoMemo->cursorRect(end).bottom();
            memoHeight = window->InfoMemo->viewport()->height();
        });
        ShowAbout();
        QVERIFY(!shot.isNull());
        QVERIFY2(memoTextBottom < memoHeight, qPrintable(QStringLiteral("memo text ends at %1 of %2").arg(memoTextBottom).arg(memoHeight)));
        QCOMPARE(shot.size(), QSize(480, 458));
        QVERIFY(shot.save(QStringLiteral(VNTO_SCREENSHOT)));
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The moc output is
// included below because the Q_OBJECT classes are defined in this source and not in a header.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
