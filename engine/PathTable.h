#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <unordered_map>
#include <vector>

// A long list of file paths at a few bytes each beyond their names: each folder's part is kept
// once (entries of one folder come in a row from the folder search), names as the bytes the
// system gives them. Paths read back exactly as they were appended.
class PathTable
{
public:
    void clear();
    qsizetype size() const { return qsizetype(m_nameStarts.size()); }
    bool isEmpty() const { return m_nameStarts.empty(); }

    void append(QStringView path);
    QString at(qsizetype index) const;

    // The bytes the table holds (arenas, indexes and spare capacity), for the benchmarks.
    qsizetype memoryBytes() const;

private:
    static bool isAscii(QByteArrayView bytes);
    qsizetype nameEnd(qsizetype index) const;

    // The folder part of each path, "/" included, one after another.
    QByteArray m_folderBytes;
    std::vector<quint64> m_folderStarts;
    QByteArray m_nameBytes;
    std::vector<quint64> m_nameStarts;
    std::vector<quint32> m_folderOf;
    // Paths whose bytes would not read back as the same text (a lone surrogate), as given.
    std::unordered_map<qsizetype, QString> m_verbatim;
    QString m_lastFolder;
};
