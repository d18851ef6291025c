// Folders a user may point the main window at that hold more than plain source files: a file
// that cannot be opened, special files named like sources, a name that is not UTF-8. Each run
// ends, the window is usable again, and the results count every file or the failure is shown.
#include "../hardening/SpecialFiles.h"
#include "../hardening/Watchdog.h"
#include "SortListViews.h"
#include "StandardHandler.h"
#include "f_main.h"
#include "o_QZProjectParser.h"
#include "ui_f_main.h"

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Adds the entry `x.pas` of the given kind to `folder`; false when this system does not allow it.
bool addEntry(const QString &kind, const QByteArray &folder, std::vector<int> &sockets)
{
    const QByteArray path = folder + "/x.pas";
    if (kind == u"unopenable")
        return ::symlink("/proc/sys/vm/compact_memory", path.constData()) == 0;
    if (kind == u"fifo" || kind == u"device" || kind == u"socket")
        return makeSpecial(kind, QFile::decodeName(path), sockets);
    if (kind == u"name not UTF-8")
        return writeRaw(folder + "/b\xe9\xff.pas", "// odd name\nb;\n\n");
    return false;
}

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void folderRunOverHostileEntries_data();
    void folderRunOverHostileEntries();
};

void TestBadInput::folderRunOverHostileEntries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // "@" stands for the folder
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("totalLines");
    QTest::newRow("unopenable") << "unopenable"
                                << QStringLiteral("Cannot open file \"@/x.pas\". ") + QString::fromLocal8Bit(std::strerror(EACCES))
                                << 0 << QString();
    QTest::newRow("fifo") << "fifo" << QString() << 1 << "2";
    QTest::newRow("socket") << "socket" << QString() << 1 << "2";
    QTest::newRow("device") << "device" << QString() << 1 << "2";
    QTest::newRow("name not UTF-8") << "name not UTF-8" << QString() << 2 << "5";
}

void TestBadInput::folderRunOverHostileEntries()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, rows);
    QFETCH(QString, totalLines);

    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const auto cleanUp = qScopeGuard([&folder] { // QTemporaryDir cannot remove what it cannot name
        ::nftw(folder.constData(), [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); },
               16, FTW_DEPTH | FTW_PHYS);
    });
    QVERIFY(writeRaw(folder + "/a.pas", "a;\n// b\n"));
    std::vector<int> sockets;
    const auto closeSockets = qScopeGuard([&sockets] {
        for (const int fd : sockets)
            ::close(fd);
    });
    if (!addEntry(kind, folder, sockets))
        QSKIP(qPrintable(QStringLiteral("cannot make a %1 here: %2").arg(kind, QString::fromLocal8Bit(std::strerror(errno)))));

    TFrmMain window;
    QStringList messages;
    window.FolderChooser = [&dir](const QString &) { return dir.path(); };
    SetExceptionPresenter([&messages](QWidget *, const QString &text) { messages.append(text); });
    const auto restorePresenter = qScopeGuard([] { SetExceptionPresenter({}); });
    window.show();
    {
        Watchdog watchdog("a window run over hostile entries", 60s);
        window.Form().mnuOpenforDelphi->trigger();
    }

    QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message.replace(u'@', dir.path())});
    QVERIFY(window.isEnabled());
    QVERIFY(window.Form().ProgressBar->isHidden());
    QCOMPARE(window.DetailsList()->RowCount(), rows);
    QCOMPARE(window.Form().edtTotalLineCount->text(), totalLines);
    if (rows > 0)
        QCOMPARE(window.Form().edtDocumentsFound->text(), QString::number(rows));
}

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
