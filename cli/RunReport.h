#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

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

// The main window's export bytes, semicolon or tab delimited; names as their own bytes.
QByteArray FormatCsv(const RunReport &report);
QByteArray FormatTsv(const RunReport &report);
// JSON text is UTF-8: a path that is not carries its exact bytes beside it ("pathBytes", base64).
QByteArray FormatJson(const RunReport &report);
// For reading: names show control characters and undecodable bytes escaped (TerminalText).
QByteArray FormatTable(const RunReport &report);

// The same bytes handed to `sink` a piece at a time, in order, so that they need never be held
// whole.
using ReportSink = std::function<void(QByteArrayView piece)>;
void WriteCsv(const RunReport &report, const ReportSink &sink);
void WriteTsv(const RunReport &report, const ReportSink &sink);
void WriteJson(const RunReport &report, const ReportSink &sink);
void WriteTable(const RunReport &report, const ReportSink &sink);

} // namespace vnto
