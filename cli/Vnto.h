#pragma once

#include <QByteArrayList>

namespace vnto {

// Exit statuses of the command-line companion.
enum ExitStatus : int { ExitSuccess = 0, ExitAnalysisFailed = 1, ExitUsage = 2 };

// Runs one command; `arguments` are the raw command-line words after the program name.
// Results go to standard output (or --output), messages and progress to standard error.
int Run(const QByteArrayList &arguments);

} // namespace vnto
