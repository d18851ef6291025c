/*
 * Runs one git command in a fixture repository and tells whether it succeeded, blocking the
 * calling test until git ends or a minute has passed.
 */
#pragma once

// git for the fixture repositories of the window tests: no user or system configuration, one
// author, and the commit date given.

#include <QProcess>
#include <QString>
#include <QStringList>

inline bool RunGit(const QString &git, const QString &home, const QString &repo, const QStringList &arguments,
                   const QString &date)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    // Author and committer get the same fixed identity and date, so a commit does not depend on
    // who runs the tests or when.
    for (const char *who : {"AUTHOR", "COMMITTER"}) {
        environment.insert(QStringLiteral("GIT_%1_NAME").arg(QLatin1String(who)), QStringLiteral("t"));
        environment.insert(QStringLiteral("GIT_%1_EMAIL").arg(QLatin1String(who)), QStringLiteral("t@example.invalid"));
        environment.insert(QStringLiteral("GIT_%1_DATE").arg(QLatin1String(who)), date);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(repo);
    process.start(git, arguments);
    // False too when git cannot be started, is still running after 60000 ms, or crashes.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
