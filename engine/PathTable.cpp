/*
 * Packs paths into two byte arrays, one for folder parts and one for names, and rebuilds a path
 * when it is asked for. An item's start also marks the end of the one before it, so items can only
 * be added at the end. Each append adds one entry to `m_nameStarts` and one to `m_folderOf`, which
 * lets a single index address both.
 */
#include "PathTable.h"

#include "FileSystem.h"

namespace {

// Marks an entry whose text lies in `m_verbatim`, so no real folder may be given this number.
constexpr quint32 VerbatimFolder = 0xFFFFFFFFu;

bool IsAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool HasSurrogate(QStringView text)
{
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

// The bytes of a name or folder part, or nothing when they would not read back the same.
bool Encode(QStringView text, QByteArray &out)
{
    if (IsAscii(text)) {
        out = text.toLatin1();
        return true;
    }
    out = EncodeFileName(text);
    // Text without surrogates is accepted at once; the rest is decoded again and compared.
    return !HasSurrogate(text) || DecodeFileName(out) == text;
}

} // namespace

void PathTable::clear()
{
    *this = PathTable();
}

bool PathTable::isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

void PathTable::append(QStringView path)
{
    // Without a "/" lastIndexOf gives -1, so `cut` is 0 and the whole path is the name. For
    // "src/a.cpp" it is 4.
    const qsizetype cut = path.lastIndexOf(u'/') + 1;
    const QStringView folder = path.first(cut);
    const QStringView name = path.sliced(cut);
    const qsizetype index = size();
    // Pushed before the encoding is tried, so a verbatim entry owns an empty name range and the
    // indexes stay in step.
    m_nameStarts.push_back(quint64(m_nameBytes.size()));

    QByteArray folderBytes;
    QByteArray nameBytes;
    // `m_lastFolder` starts out empty, so without the first test a leading path that has no folder
    // would match a folder never recorded.
    const bool sameFolder = !m_folderStarts.empty() && folder == m_lastFolder;
    if ((!sameFolder && !Encode(folder, folderBytes)) || !Encode(name, nameBytes)) {
        m_folderOf.push_back(VerbatimFolder);
        m_verbatim.emplace(index, path.toString());
        return;
    }
    if (!sameFolder) {
        m_folderStarts.push_back(quint64(m_folderBytes.size()));
        m_folderBytes += folderBytes;
        m_lastFolder = folder.toString();
    }
    m_folderOf.push_back(quint32(m_folderStarts.size() - 1));
    m_nameBytes += nameBytes;
}

qsizetype PathTable::nameEnd(qsizetype index) const
{
    return index + 1 < size() ? qsizetype(m_nameStarts[size_t(index) + 1]) : m_nameBytes.size();
}

QString PathTable::at(qsizetype index) const
{
    const quint32 folder = m_folderOf[size_t(index)];
    if (folder == VerbatimFolder)
        return m_verbatim.at(index);
    const qsizetype folderStart = qsizetype(m_folderStarts[folder]);
    const qsizetype folderEnd =
        folder + 1 < m_folderStarts.size() ? qsizetype(m_folderStarts[folder + 1]) : m_folderBytes.size();
    const qsizetype nameStart = qsizetype(m_nameStarts[size_t(index)]);
    const QByteArrayView folderBytes(m_folderBytes.constData() + folderStart, folderEnd - folderStart);
    const QByteArrayView nameBytes(m_nameBytes.constData() + nameStart, nameEnd(index) - nameStart);
    if (!isAscii(folderBytes) || !isAscii(nameBytes))
        return DecodeFileName(folderBytes) + DecodeFileName(nameBytes);
    QString path;
    path.reserve(folderBytes.size() + nameBytes.size());
    path.append(QLatin1StringView(folderBytes)).append(QLatin1StringView(nameBytes));
    return path;
}

qsizetype PathTable::memoryBytes() const
{
    qsizetype bytes = m_folderBytes.capacity() + m_nameBytes.capacity();
    bytes += qsizetype(m_folderStarts.capacity() * sizeof(quint64) + m_nameStarts.capacity() * sizeof(quint64)
                       + m_folderOf.capacity() * sizeof(quint32));
    for (const auto &[index, path] : m_verbatim)
        bytes += qsizetype(sizeof(index)) + path.capacity() * 2;
    return bytes;
}
