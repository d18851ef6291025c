#include "FileInfoRows.h"

#include "Exceptions.h"
#include "TrimText.h"
#include "o_FileInfo.h"

#include <QFileInfo>

#include <utility>

namespace vnto {

QByteArray FormatFileInfo(const QString &fileName)
{
    // The same test and message as the version list view.
    if (!TrimText(fileName).isEmpty() && !QFileInfo(fileName).isFile())
        throw EVntoError(QStringLiteral("%1 file does not exist!").arg(fileName));
    TqzFileInfo info;
    info.SetFileName(fileName);
    // The rows and captions of the version list view, in its order (Comments is not shown).
    const std::pair<const char *, QString> rows[] = {
        {"CompanyName", info.CompanyName()},
        {"File Description", info.FileDescription()},
        {"FileName", info.FileName()},
        {"File Version", info.FileVersion()},
        {"Internal Name", info.InternalName()},
        {"Legal Copyright", info.LegalCopyright()},
        {"Legal TradeMarks", info.LegalTrademarks()},
        {"Original Filename", info.OriginalFilename()},
        {"Product Name", info.ProductName()},
        {"Product Version", info.ProductVersion()},
    };
    QString text;
    for (const auto &[caption, value] : rows) {
        text += QLatin1String(caption);
        text += QLatin1Char('\t');
        text += value;
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace vnto
