/*
 * Reads the version strings of a file into the fields of TqzFileInfo. Setting a name triggers the
 * read at once: the version block is loaded once, and each field is looked up in it under the
 * block's first language and code page. A file that yields no block empties all the fields. The
 * numeric version and the caption rows are derived from the stored values, so they reflect the
 * last read, while QueryValue goes back to the file.
 */
#include "o_FileInfo.h"

#include "Exceptions.h"
#include "TrimText.h"
#include "VersionInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringBuilder>

#include <array>
#include <limits>

namespace {

// Ties a version string's key to the member that receives it, so one loop can fill all fields.
struct Lookup
{
    const char16_t *key;
    QString TqzFileInfo::*field;
};

// Whole-number text as the original platform accepts it: optional sign, decimal digits or
// hexadecimal after "$", "x" or "0x"; anything else, or a value outside int, fails.
bool TryStrToInt(QStringView text, int &value)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    int base = 10;
    // The two-character prefix is tested first; otherwise the leading zero would be taken as a
    // decimal digit and the "x" would fail.
    if (text.sliced(at).startsWith(u"0x", Qt::CaseInsensitive))
        at += 2, base = 16;
    else if (at < text.size() && (text[at] == u'$' || text[at] == u'x' || text[at] == u'X'))
        at += 1, base = 16;
    // A sign or prefix without digits, like an empty text, is no number.
    if (at == text.size())
        return false;
    qint64 magnitude = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].toLower().unicode();
        const int digit = c >= u'0' && c <= u'9'             ? c - u'0'
            : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                   : -1;
        if (digit < 0)
            return false;
        magnitude = magnitude * base + digit;
        // Checking after each digit keeps the 64-bit magnitude from overflowing on long input.
        // Exactly 2147483648 passes here because it is valid with a minus sign; the check after
        // the loop rejects it without one.
        if (magnitude > qint64(1) << 31)
            return false;
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int>::max())
        return false;
    value = int(signedValue);
    return true;
}

} // namespace

TqzFileInfo::TqzFileInfo(QObject *AOwner)
    : QObject(AOwner)
{
}

void TqzFileInfo::SetFileName(const QString &Value)
{
    // The name must be stored first, since ReadFileInfo works on the member and may replace it.
    FFileName = Value;
    ReadFileInfo();
}

QString TqzFileInfo::ExecutablePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object Qt cannot supply the path, so the Linux link to the running
    // program is resolved instead.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

void TqzFileInfo::ClearValues()
{
    // A file without version information shows none, rather than the previous file's values.
    FCompanyName.clear();
    FFileDescription.clear();
    FFileVersion.clear();
    FInternalName.clear();
    FLegalCopyright.clear();
    FLegalTrademarks.clear();
    FOriginalFilename.clear();
    FProductName.clear();
    FProductVersion.clear();
    FComments.clear();
}

void TqzFileInfo::ReadFileInfo()
{
    // A blank name means the running program, and the stored name itself changes to that path.
    if (TrimText(FFileName).isEmpty())
        FFileName = ExecutablePath();

    // One buffer for the ten lookups of this read, released when the read ends.
    const QByteArray block = QFileInfo(FFileName).isFile() ? VersionInfo::fileVersionInfo(FFileName)
                                                           : QByteArray();
    FVerSize = block.size();
    if (FVerSize <= 0) {
        ClearValues();
        return;
    }

    static const std::array<Lookup, 10> lookups{{
        {u"CompanyName", &TqzFileInfo::FCompanyName},
        {u"FileDescription", &TqzFileInfo::FFileDescription},
        {u"FileVersion", &TqzFileInfo::FFileVersion},
        {u"InternalName", &TqzFileInfo::FInternalName},
        {u"LegalCopyRight", &TqzFileInfo::FLegalCopyright},
        {u"LegalTradeMarks", &TqzFileInfo::FLegalTrademarks},
        {u"OriginalFileName", &TqzFileInfo::FOriginalFilename},
        {u"ProductName", &TqzFileInfo::FProductName},
        {u"ProductVersion", &TqzFileInfo::FProductVersion},
        {u"Comments", &TqzFileInfo::FComments},
    }};
    // A key that is not found assigns an empty string, so no value of the previous file survives.
    for (const Lookup &lookup : lookups)
        this->*lookup.field = QueryStringValue(block, QString::fromUtf16(lookup.key));
}

QString TqzFileInfo::QueryValue(const QString &S)
{
    // Loads the block again on each call and, when it has a translation, also overwrites FVerKey.
    return QueryStringValue(VersionInfo::fileVersionInfo(FFileName), S);
}

QString TqzFileInfo::QueryStringValue(const QByteArray &Block, const QString &S)
{
    const auto translation = VersionInfo::verQueryValue(Block, u"\\VarFileInfo\\Translation");
    // Only the first translation counts; an empty table has none.
    if (!translation || translation->data.size() < 4)
        return QString();
    // Going through quint8 stops bytes above 0x7F from being sign-extended where char is signed.
    const auto byte = [&](int i) { return uint(quint8(translation->data[i])); };
    // Both numbers are stored low byte first. Bytes 09 04 E4 04 give language 0409 and code page
    // 04E4, so the key for ProductName becomes \StringFileInfo\040904E4\ProductName.
    const uint language = byte(0) | byte(1) << 8;
    const uint codePage = byte(2) | byte(3) << 8;
    const auto hex4 = [](uint v) { return QString::number(v, 16).rightJustified(4, u'0').toUpper(); };
    FVerKey = u"\\StringFileInfo\\" % hex4(language) % hex4(codePage) % u"\\" % S;
    const auto value = VersionInfo::verQueryValue(Block, FVerKey);
    return value ? value->text() : QString();
}

int TqzFileInfo::FileVersionAsNumeric() const
{
    const qsizetype dot = FFileVersion.lastIndexOf(u'.');
    int value = 0;
    return TryStrToInt(TrimText(QStringView(FFileVersion).sliced(dot + 1)), value) ? value : 0;
}

QList<std::pair<QString, QString>> FileInfoRows(const TqzFileInfo &AInfo)
{
    // The captions are display texts and differ from the lookup keys; the comments field has no
    // row.
    return {
        {QStringLiteral("CompanyName"), AInfo.CompanyName()},
        {QStringLiteral("File Description"), AInfo.FileDescription()},
        {QStringLiteral("FileName"), AInfo.FileName()},
        {QStringLiteral("File Version"), AInfo.FileVersion()},
        {QStringLiteral("Internal Name"), AInfo.InternalName()},
        {QStringLiteral("Legal Copyright"), AInfo.LegalCopyright()},
        {QStringLiteral("Legal TradeMarks"), AInfo.LegalTrademarks()},
        {QStringLiteral("Original Filename"), AInfo.OriginalFilename()},
        {QStringLiteral("Product Name"), AInfo.ProductName()},
        {QStringLiteral("Product Version"), AInfo.ProductVersion()},
    };
}

void CheckFileInfoName(const QString &AFileName)
{
    // A blank name passes because ReadFileInfo replaces it with the program's own path. A
    // directory throws just as a missing file does.
    if (!TrimText(AFileName).isEmpty() && !QFileInfo(AFileName).isFile())
        throw EVntoError(QStringLiteral("%1 file does not exist!").arg(AFileName));
}
