/*
 * Checks the look of the link label and what a mouse click on it does. For the whole run a
 * UrlRecorder takes the place of the desktop's URL handlers, so an address the label opens ends up
 * in a log instead of starting a browser or mail program. The log is shared by the tests and
 * emptied before each of them. The click tests send mouse events to a label and then compare the
 * log, the number of Clicked signals, or both.
 */
#include "o_LinkLabel.h"

#include <QDesktopServices>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// Stands in for the desktop's default handlers and records what a click opened, in order.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Entries start with "open "; clickOpensAddressOfItsLinkType also adds "Clicked" to show the
    // order of signal and opening.
    QStringList log;
public slots:
    // QDesktopServices calls this by its name, so it must remain a slot named open that takes a
    // QUrl.
    void open(const QUrl &url) { log << QStringLiteral("open ") + url.toString(); }
};

class TestLinkLabel : public QObject
{
    Q_OBJECT

    UrlRecorder recorder;

private slots:
    void initTestCase()
    {
        // A scheme left out here would reach the real desktop handler. The list must match the one
        // in cleanupTestCase.
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    }
    void cleanupTestCase()
    {
        // The handlers refer to recorder, a member of this object, so they are removed while it
        // still exists.
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Qt Test calls init before each test function and each data row, so log sizes count from
    // zero.
    void init() { recorder.log.clear(); }

    void looksLikeLinkOverParentFont_data()
    {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("fontSetAfterwards");
        QTest::newRow("plain") << false << false << false;
        QTest::newRow("bold") << true << false << false;
        QTest::newRow("italic") << false << true << false;
        QTest::newRow("bold italic") << true << true << false;
        // In this row the label exists before the host's font changes, so it must follow the
        // parent and not just copy the font once.
        QTest::newRow("bold italic set on the parent later") << true << true << true;
    }
    void looksLikeLinkOverParentFont()
    {
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, fontSetAfterwards);

        QWidget host;
        QFont hostFont = host.font();
        hostFont.setBold(bold);
        hostFont.setItalic(italic);
        if (!fontSetAfterwards)
            host.setFont(hostFont);
        // The host owns the label and deletes it at the end of the test.
        auto *label = new TqzLinkLabel(&host);
        if (fontSetAfterwards)
            host.setFont(hostFont);

        // Underline is the label's own setting, while bold and italic come from the host. Setting
        // one must not cut off inheritance of the others.
        QCOMPARE(label->font().underline(), true);
        QCOMPARE(label->font().bold(), bold);
        QCOMPARE(label->font().italic(), italic);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xFF));
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(label->LinkType(), ltURL);
        QVERIFY(label->URL().isEmpty());
        QVERIFY(label->MailAddress().isEmpty());

        // The text is really painted in pure blue, not just configured so.
        label->setText(QStringLiteral("WWWWW"));
        // No layout sizes the label, so it is given the room its text needs before it is drawn.
        label->resize(label->sizeHint());
        // grab() renders the widget into a pixmap without showing it.
        const QImage image = label->grab().toImage();
        bool bluePixel = false;
        // Smoothed glyph edges blend with the background, so one pixel of exact blue is enough,
        // and both loops stop at the first one found.
        for (int y = 0; y < image.height() && !bluePixel; ++y)
            for (int x = 0; x < image.width() && !bluePixel; ++x)
                bluePixel = image.pixelColor(x, y) == QColor(0x00, 0x00, 0xFF);
        QVERIFY(bluePixel);
    }

    void clickOpensAddressOfItsLinkType_data()
    {
        // A test column needs a type known to Qt's meta-type system, and this holds for the enum
        // as well.
        QTest::addColumn<TqzLinkType>("linkType");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QStringList>("expected");
        // It comes first in each expected list: the signal must be emitted before the address is
        // opened.
        const QString clicked = QStringLiteral("Clicked");
        QTest::newRow("web address, mail ignored")
            << ltURL << QStringLiteral("https://varnetto.example/download?v=1")
            << QStringLiteral("info@varnetto.example")
            << QStringList{clicked, QStringLiteral("open https://varnetto.example/download?v=1")};
        QTest::newRow("bare host name becomes a web address")
            << ltURL << QStringLiteral("www.varnetto.example") << QString()
            << QStringList{clicked, QStringLiteral("open http://www.varnetto.example")};
        QTest::newRow("mail address, web address ignored")
            << ltMailAddress << QStringLiteral("https://varnetto.example/")
            << QStringLiteral("info@varnetto.example")
            << QStringList{clicked, QStringLiteral("open mailto:info@varnetto.example")};
        // Clicked is still emitted when there is nothing to open, and the label does not fall back
        // to the mail address.
        QTest::newRow("empty web address opens nothing")
            << ltURL << QString() << QStringLiteral("info@varnetto.example") << QStringList{clicked};
        // An address made only of blanks counts as empty.
        QTest::newRow("blank mail address opens nothing")
            << ltMailAddress << QStringLiteral("https://varnetto.example/") << QStringLiteral("  ")
            << QStringList{clicked};
    }
    void clickOpensAddressOfItsLinkType()
    {
        QFETCH(TqzLinkType, linkType);
        QFETCH(QString, url);
        QFETCH(QString, mail);
        QFETCH(QStringList, expected);

        TqzLinkLabel label;
        label.setText(QStringLiteral("Link"));
        label.resize(120, 20);
        label.SetLinkType(linkType);
        label.SetURL(url);
        label.SetMailAddress(mail);
        // Writing the signal into the recorder's log puts both events in one list, so their order
        // can be compared; a QSignalSpy would give only the count.
        connect(&label, &TqzLinkLabel::Clicked, this,
                [this] { recorder.log << QStringLiteral("Clicked"); });

        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(recorder.log, expected);
    }

    void onlyCompleteLeftClicksCount_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<bool>("opens");
        // The release may be at another point than the press, as long as it is inside the label.
        QTest::newRow("left, released inside") << Qt::LeftButton << QPoint(50, 10) << true;
        // The label is 120 wide, so a release at x = 200 is outside and cancels the click.
        QTest::newRow("left, released outside") << Qt::LeftButton << QPoint(200, 10) << false;
        QTest::newRow("right") << Qt::RightButton << QPoint(10, 10) << false;
        QTest::newRow("middle") << Qt::MiddleButton << QPoint(10, 10) << false;
    }
    void onlyCompleteLeftClicksCount()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, releaseAt);
        QFETCH(bool, opens);

        TqzLinkLabel label;
        label.resize(120, 20);
        label.SetURL(QStringLiteral("https://varnetto.example/"));
        QSignalSpy clicked(&label, &TqzLinkLabel::Clicked);
        // Press and release are sent separately so that each can have its own position.
        QTest::mousePress(&label, button, {}, QPoint(10, 10));
        QTest::mouseRelease(&label, button, {}, releaseAt);
        QCOMPARE(clicked.count(), opens ? 1 : 0);
        QCOMPARE(recorder.log.size(), opens ? 1 : 0);
    }

    // Qt passes the second press of a double-click to the press handler as well; the address
    // must still open once, as one click and one double-click event would do.
    void doubleClickOpensAddressOnce_data()
    {
        QTest::addColumn<bool>("throughWindowSystem");
        // The two rows reach the label by different routes: this one goes through its window, the
        // other sends events straight to the widget.
        QTest::newRow("events as the window system delivers them") << true;
        QTest::newRow("press, release, double-click, release to the widget") << false;
    }
    void doubleClickOpensAddressOnce()
    {
        QFETCH(bool, throughWindowSystem);
        TqzLinkLabel label;
        label.setText(QStringLiteral("Link"));
        label.resize(120, 20);
        label.SetURL(QStringLiteral("https://varnetto.example/"));
        QSignalSpy clicked(&label, &TqzLinkLabel::Clicked);
        const QPoint at(10, 10);
        if (throughWindowSystem) {
            label.show();
            // The window handle used next exists only once the label has been shown as a native
            // window.
            QVERIFY(QTest::qWaitForWindowExposed(&label));
            QTest::mouseDClick(label.windowHandle(), Qt::LeftButton, {}, at);
        } else {
            QTest::mousePress(&label, Qt::LeftButton, {}, at);
            QTest::mouseRelease(&label, Qt::LeftButton, {}, at);
            // Sent to a widget, mouseDClick delivers only the double-click event, so the presses
            // and releases around it are written out.
            QTest::mouseDClick(&label, Qt::LeftButton, {}, at);
            QTest::mouseRelease(&label, Qt::LeftButton, {}, at);
        }
        // Both routes must end in one signal and one opened address, although the button went down
        // twice.
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(recorder.log, QStringList{QStringLiteral("open https://varnetto.example/")});

        // A later single click opens the address again.
        QTest::mouseClick(&label, Qt::LeftButton, {}, at, 1000);
        // The spy keeps counting from the double-click, so the new click makes 2. The 1000 ms
        // delay passed to mouseClick separates it from the earlier presses.
        QCOMPARE(clicked.count(), 2);
    }

    void addressesLeaveCaptionAlone()
    {
        TqzLinkLabel label;
        label.setText(QStringLiteral("Our home page"));
        // Through the meta-object as a form loader would, which also checks the property wiring.
        QVERIFY(label.setProperty("URL", QStringLiteral("https://varnetto.example/")));
        // setProperty returns false for a name the class does not declare, so the check fails if
        // the property is missing.
        QVERIFY(label.setProperty("MailAddress", QStringLiteral("info@varnetto.example")));
        // The enum is wrapped by fromValue so that the property receives a TqzLinkType and not a
        // plain number.
        QVERIFY(label.setProperty("LinkType", QVariant::fromValue(ltMailAddress)));
        QCOMPARE(label.text(), QStringLiteral("Our home page"));
        QCOMPARE(label.URL(), QStringLiteral("https://varnetto.example/"));
        QCOMPARE(label.MailAddress(), QStringLiteral("info@varnetto.example"));
        QCOMPARE(label.property("LinkType").value<TqzLinkType>(), ltMailAddress);

        // Clearing the addresses must not touch the caption either.
        label.SetURL(QString());
        label.SetMailAddress(QString());
        QCOMPARE(label.text(), QStringLiteral("Our home page"));
    }
};

// The label is a widget and its font, palette and painting need a running QApplication, which this
// macro sets up.
QTEST_MAIN(TestLinkLabel)
#include "tst_linklabel.moc"
