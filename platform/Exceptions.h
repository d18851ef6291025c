#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

// Failures travel as exceptions carrying the message a user sees; the program's one
// standard handler shows it, nothing in the engine or the components catches it.
class EVntoError : public std::exception
{
public:
    explicit EVntoError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A file that exists but cannot be opened: "Cannot open file "%s". %s".
class EFOpenError : public EVntoError
{
    using EVntoError::EVntoError;
};

// Reading or writing failed part-way (export, full disk).
class EInOutError : public EVntoError
{
    using EVntoError::EVntoError;
};

// A run ended early because its caller asked it to stop.
class EAnalysisStopped : public EVntoError
{
    using EVntoError::EVntoError;
};

// "List index out of bounds (%d)".
class EListError : public EVntoError
{
    using EVntoError::EVntoError;
};

// "Cannot assign a %s to a %s".
class EConvertError : public EVntoError
{
    using EVntoError::EVntoError;
};

// The assignment error of a copy between unrelated classes; a null source reads "nil".
[[noreturn]] inline void RaiseAssignError(const char *sourceClassName, const char *destClassName)
{
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                            .arg(QString::fromLatin1(sourceClassName ? sourceClassName : "nil"),
                                 QString::fromLatin1(destClassName)));
}
