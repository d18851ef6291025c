/*
 * Extracts the version block from a Windows PE or ELF executable and looks up values in it. A byte
 * source hides whether the data comes from a file or from memory; the first four bytes choose the
 * PE or the ELF walk, which follows header offsets to the raw block. Both walks end by checking
 * the root node and cutting the block to its declared length, so malformed or truncated input
 * gives an empty array. A query then needs no source: it descends the nested nodes of the block
 * alone, one path part per level.
 */
#include "VersionInfo.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>

namespace VersionInfo {
namespace {

// Bounds on tables read from a file header; real files stay far below them.
constexpr quint32 MaxPeSections = 1024;
// A larger resource directory is cut to this many entries, while the section limits around it
// reject the file.
constexpr quint32 MaxResourceEntries = 4096;
constexpr quint64 MaxElfSections = 65536;
constexpr quint64 MaxTableBytes = 4 * 1024 * 1024;

// Random access to the bytes of a file or of an image in memory; every read is all or nothing.
class Source
{
public:
    virtual ~Source() = default;
    virtual bool read(quint64 offset, quint64 length, char *out) = 0;

    // The length is checked before the resize, so a size taken from a header cannot cause a huge
    // allocation. After a failed read `out` already has the new size, so its content must not be
    // used.
    bool bytes(quint64 offset, quint64 length, QByteArray &out)
    {
        if (length > quint64(MaxTableBytes))
            return false;
        out.resize(qsizetype(length));
        return read(offset, length, out.data());
    }
    // Builds a little-endian number from its last byte down, whatever the host's byte order: the
    // bytes 50 45 00 00 give 0x00004550. On a failed read `value` keeps what it had.
    template<typename T>
    bool le(quint64 offset, T &value)
    {
        unsigned char b[sizeof(T)];
        if (!read(offset, sizeof(T), reinterpret_cast<char *>(b)))
            return false;
        value = 0;
        for (size_t i = sizeof(T); i-- > 0;)
            value = T(T(value << 8) | b[i]);
        return true;
    }
};

class MemorySource final : public Source
{
public:
    explicit MemorySource(QByteArrayView image) : m_image(image) {}
    bool read(quint64 offset, quint64 length, char *out) override
    {
        const auto size = quint64(m_image.size());
        // Compares with a subtraction because offset + length could wrap around 64 bits and pass
        // as a small number.
        if (offset > size || length > size - offset)
            return false;
        if (length > 0)
            std::memcpy(out, m_image.data() + offset, length);
        return true;
    }

private:
    QByteArrayView m_image;
};

class FileSource final : public Source
{
public:
    explicit FileSource(const QString &fileName) : m_file(fileName) {}
    bool open()
    {
        // Only regular files: opening a FIFO or a device could block or never end.
        return QFileInfo(m_file.fileName()).isFile() && m_file.open(QIODevice::ReadOnly);
    }
    bool read(quint64 offset, quint64 length, char *out) override
    {
        const auto size = quint64(m_file.size());
        if (offset > size || length > size - offset)
            return false;
        if (length == 0)
            return true;
        // A short read counts as a failure, which keeps the all-or-nothing rule.
        return m_file.seek(qint64(offset)) && m_file.read(out, qint64(length)) == qint64(length);
    }

private:
    QFile m_file;
};

// The caller must ensure that two bytes exist at `at`. The quint8 casts matter: a plain char of
// 0x80 or more may be negative and would set the high bits of the result.
quint16 u16(QByteArrayView b, qsizetype at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

quint32 u32(QByteArrayView b, qsizetype at)
{
    return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16;
}

quint64 u64(QByteArrayView b, qsizetype at)
{
    return quint64(u32(b, at)) | quint64(u32(b, at + 4)) << 32;
}

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays.
qsizetype align4(qsizetype at)
{
    return (at + 3) & ~qsizetype(3);
}

// Stops at the first null unit or at `to`, whichever comes first; an odd last byte is ignored.
QString utf16Text(QByteArrayView b, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype at = from; at + 2 <= to; at += 2) {
        const quint16 c = u16(b, at);
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

// A VS_VERSIONINFO, StringFileInfo, StringTable, String, VarFileInfo or Var node.
struct Node
{
    // All positions count from the block's start, and parseNode keeps them ordered: keyEnd <
    // valueBegin <= valueEnd <= childBegin <= end.
    qsizetype end = 0;
    qsizetype keyBegin = 0, keyEnd = 0;
    qsizetype valueBegin = 0, valueEnd = 0;
    qsizetype childBegin = 0;
    // 1 marks a text value, whose length is then taken in UTF-16 units; with other types it is
    // taken in bytes.
    quint16 type = 0;
};

// The node at `at`, which must lie wholly before `limit`; offsets are relative to the block start,
// which is 32-bit aligned like the format assumes.
std::optional<Node> parseNode(QByteArrayView b, qsizetype at, qsizetype limit)
{
    // Six bytes hold the fixed header: total length, value length and type, two bytes each.
    if (at < 0 || limit > b.size() || at + 6 > limit)
        return std::nullopt;
    const quint16 length = u16(b, at);
    const quint16 valueLength = u16(b, at + 2);
    Node n;
    n.type = u16(b, at + 4);
    // A child is held within its parent because `limit` is the parent's end. The minimum of 6 also
    // guarantees that a walk over siblings moves forward.
    if (length < 6 || length > limit - at)
        return std::nullopt;
    n.end = at + length;
    n.keyBegin = at + 6;
    qsizetype k = n.keyBegin;
    while (k + 2 <= n.end && u16(b, k) != 0)
        k += 2;
    // The key's terminator must lie inside the node, otherwise the key would run into whatever
    // follows.
    if (k + 2 > n.end)
        return std::nullopt;
    n.keyEnd = k;
    // For the root, the 15 characters of VS_VERSION_INFO span 6 to 36, the terminator ends at 38
    // and the value starts at 40. The clamp covers a node that ends before its padding does.
    n.valueBegin = std::min(align4(k + 2), n.end);
    // Text lengths count UTF-16 units; some writers count bytes, so the node's end bounds both.
    const qsizetype valueBytes = n.type == 1 ? qsizetype(valueLength) * 2 : qsizetype(valueLength);
    n.valueEnd = std::min(n.valueBegin + valueBytes, n.end);
    n.childBegin = std::min(align4(n.valueEnd), n.end);
    return n;
}

bool keyIs(QByteArrayView b, const Node &n, QStringView name)
{
    return utf16Text(b, n.keyBegin, n.keyEnd).compare(name, Qt::CaseInsensitive) == 0;
}

// Keeps the block a file declares, after checking its root node is a version block.
QByteArray checkedBlock(QByteArray data)
{
    // The declared length may be shorter than the data read, as with padding after the block; the
    // excess is dropped. If the root declares more than was read, parseNode refuses it and the
    // result is empty.
    const auto root = parseNode(data, 0, data.size());
    if (!root || !keyIs(data, *root, u"VS_VERSION_INFO"))
        return {};
    data.truncate(root->end);
    return data;
}

// Windows PE: resource directory, type RT_VERSION, first name, first language.
class PeReader
{
public:
    explicit PeReader(Source &s) : m_s(s) {}

    QByteArray block()
    {
        // The four bytes at 0x3C locate the PE signature, which is "PE" and two zero bytes.
        quint32 peOffset = 0, signature = 0;
        if (!m_s.le(0x3C, peOffset) || !m_s.le(peOffset, signature) || signature != 0x00004550)
            return {};
        // Widened to 64 bits so that adding header offsets to a large peOffset cannot wrap.
        const quint64 coff = quint64(peOffset) + 4;
        quint16 sectionCount = 0, optionalSize = 0, magic = 0;
        if (!m_s.le(coff + 2, sectionCount) || !m_s.le(coff + 16, optionalSize))
            return {};
        const quint64 optional = coff + 20;
        if (!m_s.le(optional, magic))
            return {};
        // The data directories start at 96 in a PE32 optional header and at 112 in a PE32+ one,
        // whose address-sized fields are wider.
        quint32 directoriesAt = 0;
        if (magic == 0x10B)
            directoriesAt = 96;
        else if (magic == 0x20B)
            directoriesAt = 112;
        else
            return {};
        quint32 directoryCount = 0, resourceRva = 0;
        // Directory 2 is the resource table, at 8 bytes per directory. For PE32 that is 96 + 16 =
        // 112, so the optional header must hold at least 120 bytes. The directory count sits in
        // the four bytes just before the first directory.
        const quint32 resourceEntry = directoriesAt + 2 * 8;
        if (!m_s.le(optional + directoriesAt - 4, directoryCount) || directoryCount <= 2
            || optionalSize < resourceEntry + 8 || !m_s.le(optional + resourceEntry, resourceRva)
            || resourceRva == 0)
            return {};
        // The section table follows the optional header, 40 bytes per section. It must be loaded
        // before findEntry or map runs, since both translate addresses through it.
        if (sectionCount == 0 || sectionCount > MaxPeSections
            || !m_s.bytes(optional + optionalSize, quint64(sectionCount) * 40, m_sections))
            return {};
        m_resourceRva = resourceRva;

        // type 16 (RT_VERSION) -> first name -> first language -> data entry
        quint32 names = 0, languages = 0, dataEntry = 0;
        if (!findEntry(0, 16, true, names) || !findEntry(names, -1, true, languages)
            || !findEntry(languages, -1, false, dataEntry))
            return {};
        // The data entry is found relative to the resource section, but the address stored in it
        // is relative to the image, so it goes to map without m_resourceRva.
        quint32 dataRva = 0, dataSize = 0;
        quint64 entryAt = 0;
        if (!map(quint64(m_resourceRva) + dataEntry, 16, entryAt) || !m_s.le(entryAt, dataRva)
            || !m_s.le(entryAt + 4, dataSize))
            return {};
        dataSize = std::min(dataSize, quint32(MaxBlockSize));
        QByteArray data;
        quint64 dataAt = 0;
        if (dataSize < 6 || !map(dataRva, dataSize, dataAt) || !m_s.bytes(dataAt, dataSize, data))
            return {};
        return checkedBlock(data);
    }

private:
    // The file offset of [rva, rva + length), which must lie within one section's raw data.
    bool map(quint64 rva, quint64 length, quint64 &offset) const
    {
        // Takes address, raw size and raw position from each 40-byte header. With address 0x3000,
        // raw size 0x200 and raw position 0x800, rva 0x3010 maps to 0x810. Raw size is used
        // because bytes beyond it are not in the file.
        for (qsizetype at = 0; at + 40 <= m_sections.size(); at += 40) {
            const quint64 address = u32(m_sections, at + 12);
            const quint64 rawSize = u32(m_sections, at + 16);
            const quint64 rawAt = u32(m_sections, at + 20);
            // The order of the tests matters: each one ensures that the next unsigned subtraction
            // cannot wrap.
            if (rva >= address && rva - address <= rawSize && length <= rawSize - (rva - address)) {
                offset = rawAt + (rva - address);
                return true;
            }
        }
        return false;
    }

    // In the directory at `directory` (relative to the resource section), the entry with the given
    // id (or the first entry when id < 0), which must point to a subdirectory or to data as asked.
    bool findEntry(quint32 directory, int id, bool wantDirectory, quint32 &target)
    {
        // A directory is a 16-byte header, with the counts of named and numbered entries at 12 and
        // 14, followed by 8-byte entries.
        quint64 at = 0;
        quint16 named = 0, numbered = 0;
        if (!map(quint64(m_resourceRva) + directory, 16, at) || !m_s.le(at + 12, named)
            || !m_s.le(at + 14, numbered))
            return false;
        const quint32 count = std::min(quint32(named) + numbered, MaxResourceEntries);
        QByteArray entries;
        if (count == 0 || !map(quint64(m_resourceRva) + directory + 16, quint64(count) * 8, at)
            || !m_s.bytes(at, quint64(count) * 8, entries))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            const quint32 name = u32(entries, qsizetype(i) * 8);
            const quint32 offset = u32(entries, qsizetype(i) * 8 + 4);
            if (id >= 0 && name != quint32(id))
                continue;
            // The high bit marks a subdirectory. The first entry that matches decides: if it is of
            // the wrong kind the search fails without trying later ones.
            if (bool(offset & 0x80000000u) != wantDirectory)
                return false;
            // Without the flag bit this is an offset from the resource section's start: 0x80000018
            // gives 0x18.
            target = offset & 0x7FFFFFFFu;
            return true;
        }
        return false;
    }

    Source &m_s;
    // Raw section headers, empty until block() loads them; map finds nothing before that.
    QByteArray m_sections;
    quint32 m_resourceRva = 0;
};

// Our ELF executables: the section named ElfSectionName, found through the section-name table.
QByteArray elfBlock(Source &s)
{
    // Byte 4 is the class, 1 for 32-bit and 2 for 64-bit; byte 5 must be 1, little-endian, because
    // the number readers here assume that order.
    std::array<unsigned char, 6> ident{};
    if (!s.read(0, ident.size(), reinterpret_cast<char *>(ident.data())) || ident[4] < 1 || ident[4] > 2
        || ident[5] != 1)
        return {};
    const bool is64 = ident[4] == 2;
    quint64 tableAt = 0;
    quint16 entrySize = 0, count16 = 0, namesIndex16 = 0;
    if (is64) {
        if (!s.le(0x28, tableAt) || !s.le(0x3A, entrySize) || !s.le(0x3C, count16)
            || !s.le(0x3E, namesIndex16))
            return {};
    } else {
        quint32 at32 = 0;
        if (!s.le(0x20, at32) || !s.le(0x2E, entrySize) || !s.le(0x30, count16)
            || !s.le(0x32, namesIndex16))
            return {};
        tableAt = at32;
    }
    // Larger entries are accepted, as the table is stepped by entrySize; smaller ones would make
    // parse read past an entry.
    const quint16 minimumEntry = is64 ? 64 : 40;
    if (tableAt == 0 || entrySize < minimumEntry)
        return {};

    struct Section
    {
        quint32 name = 0, type = 0, link = 0;
        quint64 offset = 0, size = 0;
    };
    auto parse = [is64](QByteArrayView e) {
        Section out;
        out.name = u32(e, 0);
        out.type = u32(e, 4);
        if (is64) {
            out.offset = u64(e, 24);
            out.size = u64(e, 32);
            out.link = u32(e, 40);
        } else {
            out.offset = u32(e, 16);
            out.size = u32(e, 20);
            out.link = u32(e, 24);
        }
        return out;
    };

    // Past 0xFF00 sections the real count and name-table index live in section 0.
    quint64 count = count16;
    quint64 namesIndex = namesIndex16;
    QByteArray table;
    if (count == 0 || namesIndex == 0xFFFF) {
        if (!s.bytes(tableAt, entrySize, table))
            return {};
        const Section first = parse(table);
        if (count == 0)
            count = first.size;
        if (namesIndex == 0xFFFF)
            namesIndex = first.link;
    }
    // The product is computed in 64 bits and `bytes` applies the table limit: 65536 entries of 64
    // bytes fill the 4 MiB exactly, and larger entries lower the count that fits.
    if (count == 0 || count > MaxElfSections || namesIndex >= count
        || !s.bytes(tableAt, count * entrySize, table))
        return {};
    auto section = [&](quint64 index) {
        return parse(QByteArrayView(table).sliced(qsizetype(index * entrySize), entrySize));
    };
    const Section names = section(namesIndex);
    QByteArray nameTable;
    if (names.size > quint64(MaxTableBytes) || !s.bytes(names.offset, names.size, nameTable))
        return {};

    static constexpr qsizetype wanted = sizeof(ElfSectionName); // with its terminator
    for (quint64 i = 0; i < count; ++i) {
        const Section candidate = section(i);
        // The name offset is tested before the remaining room, so the comparison stays inside the
        // name table. Including the terminator keeps a longer name with the same beginning from
        // matching.
        if (candidate.name >= quint64(nameTable.size())
            || nameTable.size() - qsizetype(candidate.name) < wanted
            || std::memcmp(nameTable.constData() + candidate.name, ElfSectionName, wanted) != 0)
            continue;
        constexpr quint32 noBits = 8;
        // Type 8 sections occupy no bytes in the file, so their offset leads to no data. The first
        // section with the name settles the result, even when it is unusable.
        if (candidate.type == noBits || candidate.size < 6)
            return {};
        QByteArray data;
        if (!s.bytes(candidate.offset, std::min(candidate.size, quint64(MaxBlockSize)), data))
            return {};
        return checkedBlock(data);
    }
    return {};
}

QByteArray blockFrom(Source &s)
{
    char magic[4];
    if (!s.read(0, 4, magic))
        return {};
    if (magic[0] == 'M' && magic[1] == 'Z')
        return PeReader(s).block();
    // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
    // \x escape.
    if (std::memcmp(magic, "\x7F" "ELF", 4) == 0)
        return elfBlock(s);
    return {};
}

} // namespace

QByteArray fileVersionInfo(const QString &fileName)
{
    FileSource source(fileName);
    if (!source.open())
        return {};
    return blockFrom(source);
}

// Reads the whole block to measure it, so a caller that needs both should take the size of
// fileVersionInfo's result. Zero means no block was found.
qsizetype fileVersionInfoSize(const QString &fileName)
{
    return fileVersionInfo(fileName).size();
}

QByteArray versionInfoFromImage(QByteArrayView image)
{
    MemorySource source(image);
    return blockFrom(source);
}

QString Value::text() const
{
    return utf16Text(textData, 0, textData.size());
}

// Backslashes separate the levels, so \StringFileInfo\040904B0\ProductName descends three nodes.
// Empty parts are skipped, which makes a lone backslash return the root's own value. Keys match
// without regard to case, and the first of two equal siblings wins.
std::optional<Value> verQueryValue(QByteArrayView block, QStringView subBlock)
{
    auto node = parseNode(block, 0, block.size());
    if (!node)
        return std::nullopt;
    for (const QStringView part : subBlock.split(u'\\', Qt::SkipEmptyParts)) {
        std::optional<Node> found;
        for (qsizetype at = node->childBegin; at + 6 <= node->end;) {
            const auto child = parseNode(block, at, node->end);
            // A malformed child ends the search at this level, since its length cannot be relied
            // on to find the next sibling.
            if (!child)
                break;
            if (keyIs(block, *child, part)) {
                found = child;
                break;
            }
            at = align4(child->end); // a child is at least 6 bytes long, so this always advances
        }
        if (!found)
            return std::nullopt;
        node = found;
    }
    const bool isText = node->type == 1;
    // For a node not marked as text, the text view runs on to the node's end, so text() stops at a
    // null unit or there and not at the declared value length.
    const qsizetype textEnd = isText ? node->valueEnd : node->end;
    return Value{block.sliced(node->valueBegin, node->valueEnd - node->valueBegin), isText,
                 block.sliced(node->valueBegin, textEnd - node->valueBegin)};
}

} // namespace VersionInfo
