#pragma once

#include <QByteArrayList>

// The program's arguments after its name, as raw name bytes that DecodeFileName reads: argv
// itself on Linux; on Windows the wide command line, since argv there holds only what the ANSI
// code page can say. Needs the QCoreApplication.
QByteArrayList ProgramArguments(int argc, char *argv[]);

// Standard output and error pass on exactly the bytes written: in Windows' text mode each line
// end a format writes ("\r\n" in csv) would reach the file as "\r\r\n".
void WriteStandardStreamsAsBytes();
