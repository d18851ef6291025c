#include "FileInfoRows.h"

#include "o_FileInfo.h"

namespace vnto {

QByteArray FormatFileInfo(const QString &fileName)
{
    // The same test, message and rows as the version list view.
    CheckFileInfoName(fileName);
    TqzFileInfo info;
    info.SetFileName(fileName);
    QString text;
    for (const auto &[caption, value] : FileInfoRows(info)) {
        text += caption;
        text += QLatin1Char('\t');
        text += value;
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace vnto
