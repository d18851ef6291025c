// The version-block locator (PE resources, ELF section) and the block walker on arbitrary bytes.
// The input is read as a file image, and also walked directly as a version block.
#include "VersionInfo.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

quint32 dword(QByteArrayView b)
{
    return quint32(quint8(b[0])) | quint32(quint8(b[1])) << 8 | quint32(quint8(b[2])) << 16
        | quint32(quint8(b[3])) << 24;
}

// What a reader of the block does: the root, the translation table, the first string table's keys.
void walk(QByteArrayView block)
{
    const auto root = VersionInfo::verQueryValue(block, u"\\");
    if (!root)
        return;
    check(root->data.isEmpty()
              || (root->data.data() >= block.data()
                  && root->data.data() + root->data.size() <= block.data() + block.size()),
          "a value lies inside its block");
    (void)root->text();
    const auto translation = VersionInfo::verQueryValue(block, u"\\VarFileInfo\\Translation");
    QString table = QStringLiteral("040904B0");
    if (translation && translation->data.size() >= 4) {
        const quint32 t = dword(translation->data);
        table = QStringLiteral("%1%2").arg(t & 0xFFFF, 4, 16, QLatin1Char('0')).arg(t >> 16, 4, 16, QLatin1Char('0'));
    }
    for (const char16_t *key : {u"CompanyName", u"FileDescription", u"FileVersion", u"InternalName",
                                u"LegalCopyRight", u"LegalTradeMarks", u"OriginalFileName",
                                u"ProductName", u"ProductVersion", u"Comments"}) {
        const QString path = QStringLiteral("\\StringFileInfo\\") + table + u'\\' + QStringView(key);
        if (const auto v = VersionInfo::verQueryValue(block, path)) {
            const QString text = v->text();
            check(v->textData.isEmpty()
                      || (v->textData.data() >= block.data()
                          && v->textData.data() + v->textData.size() <= block.data() + block.size()),
                  "a text lies inside its block");
            check(text.size() <= v->textData.size() / 2, "a text fits the bytes it is read from");
        }
    }
    // Paths that are odd in themselves: empty parts, a trailing separator, a key past the leaves.
    (void)VersionInfo::verQueryValue(block, u"");
    (void)VersionInfo::verQueryValue(block, u"\\\\StringFileInfo\\");
    (void)VersionInfo::verQueryValue(block, u"\\VarFileInfo\\Translation\\More\\Depth");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView image(reinterpret_cast<const char *>(data), qsizetype(size));

    const QByteArray block = VersionInfo::versionInfoFromImage(image);
    if (!block.isEmpty()) {
        check(block.size() <= VersionInfo::MaxBlockSize, "a block is at most 64 KiB");
        check(VersionInfo::verQueryValue(block, u"\\").has_value(), "a found block has a root");
        walk(block);
    }
    walk(image);
    return 0;
}
