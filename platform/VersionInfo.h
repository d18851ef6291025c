#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Reading a file's VS_VERSIONINFO block: from the resources of a Windows PE file (PE32 or PE32+)
// or from the named section of one of our own ELF executables. Whatever the file holds, a read
// stays inside what was read and gives an empty block when anything does not fit.
namespace VersionInfo {

// The ELF section our build puts the block in (see cmake/VersionBlock.cmake).
inline constexpr char ElfSectionName[] = ".vnto_version";

// A block's length is a 16-bit field; nothing larger is ever read.
inline constexpr qsizetype MaxBlockSize = 0xFFFF;

// The block of the file, or an empty array when it has none or cannot be read.
QByteArray fileVersionInfo(const QString &fileName);

// The size of that block in bytes, 0 when there is none.
qsizetype fileVersionInfoSize(const QString &fileName);

// The block of a file image already in memory (whole or cut short).
QByteArray versionInfoFromImage(QByteArrayView image);

struct Value
{
    QByteArrayView data;     // a view into the block passed to verQueryValue
    bool isText = false;     // the entry declares UTF-16LE text (type 1)
    QByteArrayView textData; // where text() reads: see there

    // The UTF-16LE text up to its terminator, whatever type the entry declares, as the platform's
    // query gives it. Some writers mark String entries as binary (type 0); their length may count
    // bytes or characters, so such a text is bounded by its node instead.
    QString text() const;
};

// Finds a value by its path, such as "\VarFileInfo\Translation" or
// "\StringFileInfo\040904B0\CompanyName"; names compare without case, "\" alone is the fixed part.
std::optional<Value> verQueryValue(QByteArrayView block, QStringView subBlock);

} // namespace VersionInfo
