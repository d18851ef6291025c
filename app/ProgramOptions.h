#pragma once

#include <QString>
#include <QStringList>

// The window program's command line: varnetto [--smoke] [PATH], PATH a folder or a .dpr or .dpk file.
struct ProgramOptions
{
    // What to open once the window shows, made absolute against the current folder; empty for
    // none. Whether it exists is the window's to judge, so a wrong path gets its message there.
    QString Path;
    // Show the main window, then quit: proves on a new machine that the window starts.
    bool Smoke = false;
    // When set, the program prints Output (to standard error when ExitCode is not 0) and stops.
    bool Stop = false;
    int ExitCode = 0;
    QString Output;
};

// Reads ARGUMENTS, the program's name first (QCoreApplication::arguments()). --help, --version
// and usage errors set Stop; a usage error exits with 2, as vnto does.
ProgramOptions ReadProgramOptions(const QStringList &Arguments);
