/*
 * Runs a child process to its end and hands back its exit code and both output streams, and writes
 * fixture files together with their folders.
 */
#pragma once

// What the end-to-end tests of the command line share: running a program and writing fixtures.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProcessResult
{
    int exitCode = -1; // -1: it did not finish within a minute, or crashed
    QByteArray out;
    QByteArray err;
};

inline ProcessResult RunProcess(const QString &program, const QStringList &arguments,
                                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                                const QString &workingDirectory = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ProcessResult result;
    // A failed start also lands here. The result is returned as it was initialised, so the streams
    // stay empty even if the program had printed something.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    // Creating the parent folders first lets callers name a nested path directly; an existing
    // folder is no error.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
