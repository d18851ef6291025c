#pragma once

#include <QByteArray>
#include <QString>

namespace vnto {

// The version list view's ten rows for FILE (the running executable when empty), one
// "caption<TAB>value" line each. Throws EVntoError "<name> file does not exist!".
QByteArray FormatFileInfo(const QString &fileName);

} // namespace vnto
