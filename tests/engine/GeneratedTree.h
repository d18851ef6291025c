#pragma once

// A source tree of a few hundred files for comparing runs on different numbers of threads:
// several languages and folders, empty files, files without a final line end, one file larger
// than a read chunk, and entries that match the masks but are no files. Same seed, same tree.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include <sys/stat.h>

#ifdef Q_OS_WIN
#include "FileSystem.h"

#include <qt_windows.h>
#endif

namespace generatedtree {

#ifdef Q_OS_WIN
// A file that exists but cannot be opened for reading while this object lives: held open here
// without sharing, as an editor or a virus scanner may hold one.
class UnopenableFile
{
public:
    explicit UnopenableFile(const QString &path)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write("x\n") == 2) {
            file.close();
            m_handle = ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                     GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
    }
    ~UnopenableFile()
    {
        if (made())
            ::CloseHandle(m_handle);
    }
    UnopenableFile(const UnopenableFile &) = delete;
    UnopenableFile &operator=(const UnopenableFile &) = delete;
    bool made() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
// How the opening fails, as the system says it.
inline QString UnopenableReason()
{
    return SystemErrorText(ERROR_SHARING_VIOLATION);
}
#else
// A file that exists but cannot be opened for reading, even by root: a link to a file of the
// kernel's that no one may read.
class UnopenableFile
{
public:
    explicit UnopenableFile(const QString &path)
        : m_made(QFile::link(QStringLiteral("/proc/sys/vm/compact_memory"), path))
    {
    }
    bool made() const { return m_made; }

private:
    bool m_made;
};
inline QString UnopenableReason()
{
    return QStringLiteral("Permission denied");
}
#endif

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray sourceText(QRandomGenerator &rng, const char *const *lines, int kinds, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += lines[rng.bounded(kinds)];
    if (!text.isEmpty() && rng.bounded(4) == 0)
        text.chop(1);
    return text;
}

// Writes the tree below `root`; false if any entry could not be made.
inline bool makeTree(const QString &root, int files = 360)
{
    static const char *const pascalText[] = {"begin\n", "{ block\n", "  comment }\n", "x := 1; // note\n", "\n",
                                         "(* old *)\n", "y := 2;\r\n", "  // only\n"};
    static const char *const cfamily[] = {"int x = 1;\n", "/* one\n", " two */\n", "f(); // why\n", "\n",
                                          "// alone\n", "return 0;\r\n", "\t\n"};
    static const char *const basic[] = {"Dim x\n", "' note\n", "x = 1 ' why\n", "\n", "End Sub\r\n"};
    static const char *const script[] = {"x = 1\n", "# note\n", "y = 2  # why\n", "\n", "\"\"\"doc\"\"\"\n"};
    QRandomGenerator rng(13);
    const QStringList folders{QString(), QStringLiteral("src/"), QStringLiteral("src/deep/er/"),
                              QStringLiteral("lib/"), QStringLiteral("Zeta/"), QStringLiteral("_under/")};
    bool ok = true;
    for (int i = 0; i < files; ++i) {
        const QString folder = root + u'/' + folders.at(rng.bounded(folders.size()));
        const int size = rng.bounded(8) == 0 ? 0 : int(rng.bounded(1, 120));
        switch (i % 5) {
        case 0: ok &= writeFile(folder + QStringLiteral("u%1.pas").arg(i), sourceText(rng, pascalText, 8, size)); break;
        case 1: ok &= writeFile(folder + QStringLiteral("c%1.cpp").arg(i), sourceText(rng, cfamily, 8, size)); break;
        case 2: ok &= writeFile(folder + QStringLiteral("V%1.vb").arg(i), sourceText(rng, basic, 5, size)); break;
        case 3: ok &= writeFile(folder + QStringLiteral("s%1.py").arg(i), sourceText(rng, script, 5, size)); break;
        default: ok &= writeFile(folder + QStringLiteral("h%1.h").arg(i), sourceText(rng, cfamily, 8, size)); break;
        }
    }
    // Larger than one read chunk, so it is counted in pieces while the small ones pass it.
    QByteArray large;
    for (int i = 0; i < 60000; ++i)
        large += cfamily[i % 8];
    ok &= writeFile(root + QStringLiteral("/src/large.cpp"), large);
    ok &= writeFile(root + QStringLiteral("/src/empty.pas"), {});
    ok &= QDir().mkpath(root + QStringLiteral("/folder.cpp"));
    ok &= QFile::link(root + QStringLiteral("/gone"), root + QStringLiteral("/lib/broken.pas"));
    ok &= QFile::link(root + QStringLiteral("/src/large.cpp"), root + QStringLiteral("/lib/link.cpp"));
#ifndef Q_OS_WIN // Windows has no FIFOs in its file system
    ok &= ::mkfifo(QFile::encodeName(root + QStringLiteral("/src/pipe.cpp")).constData(), 0644) == 0;
#endif
    return ok;
}

} // namespace generatedtree
