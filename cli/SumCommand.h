#pragma once

#include "CommandLine.h"

#include <QByteArray>
#include <QString>

namespace vnto {

// How a count run counts its lines, as its json report names it: the rule, then every language
// of the table ("all"), one folder command's key, or a project's units.
QString CountRules(const Options &options);

// `vnto sum REPORT.json...`: the reports' sum in the options' format. Throws EVntoError for a
// report that cannot be read or added to the others.
QByteArray SumOutput(const Options &options);

} // namespace vnto
