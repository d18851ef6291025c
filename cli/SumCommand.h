#pragma once

#include "CommandLine.h"

#include <QByteArray>
#include <QString>

namespace vnto {

// `vnto sum REPORT.json...`: the reports' sum in the options' format. Throws EVntoError for a
// report that cannot be read or added to the others.
QByteArray SumOutput(const Options &options);

} // namespace vnto
