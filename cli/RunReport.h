#pragma once

#include <QByteArray>

class TqzProjectParser;

namespace vnto {

// The outputs of one finished run; every form reads the same parser and documents.
struct RunReport
{
    const TqzProjectParser &parser;
    double elapsedSeconds;
    bool projectRun;          // show the project file in the table summary
    bool allLanguages = false; // each document's language and path below the folder, and a summary per language
};

// The language table, as `vnto languages` prints it.
QByteArray FormatLanguageTable();
QByteArray FormatLanguageTableJson();

// The main window's export bytes, semicolon or tab delimited.
QByteArray FormatCsv(const RunReport &report);
QByteArray FormatTsv(const RunReport &report);
QByteArray FormatJson(const RunReport &report);
QByteArray FormatTable(const RunReport &report);

} // namespace vnto
