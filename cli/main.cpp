/*
 * Sets up Qt and returns the status of vnto::Run as the process's.
 */
#include "Vnto.h"

#include "ProgramArguments.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    WriteStandardStreamsAsBytes();
    return vnto::Run(ProgramArguments(argc, argv));
}
