/*
 * Collects the program's arguments as bytes and, on Windows only, switches standard output and
 * error to binary mode.
 */
#include "ProgramArguments.h"

#include "FileSystem.h"

#include <QCoreApplication>
#include <QStringList>

#ifdef Q_OS_WIN
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#endif

QByteArrayList ProgramArguments(int argc, char *argv[])
{
    // Both loops start at 1 to skip the program's name; a run without arguments gives an empty
    // list.
    QByteArrayList arguments;
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    const QStringList words = QCoreApplication::arguments();
    for (qsizetype i = 1; i < words.size(); ++i)
        arguments << EncodeFileName(words.at(i));
#else
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
#endif
    return arguments;
}

void WriteStandardStreamsAsBytes()
{
#ifdef Q_OS_WIN
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
}
