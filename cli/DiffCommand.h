#pragma once

#include "CommandLine.h"
#include "DiffReport.h"

#include <QByteArray>

namespace vnto {

// `vnto diff OLD NEW [FOLDER]`: the report in the options' format. Throws EVntoError when a
// side cannot be read.
QByteArray DiffOutput(const Options &options);

// An operand names a folder on disk when one exists there, else a revision of FOLDER's work tree.
DiffSide DiffSideOf(const QString &operand, const QString &folder);

QByteArray FormatDiff(const DiffReport &report, OutputFormat format, bool byFile);

} // namespace vnto
