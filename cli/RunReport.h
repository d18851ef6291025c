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
    QString rules;             // json: how the lines were counted, so only like reports are summed
};

// The language table, as `vnto languages` prints it.
QByteArray FormatLanguageTable();
QByteArray FormatLanguageTableJson();

// The main window's export bytes, semicolon or tab delimited.
QByteArray FormatCsv(const RunReport &report);
QByteArray FormatTsv(const RunReport &report);
QByteArray FormatJson(const RunReport &report);
QByteArray FormatTable(const RunReport &report);

// The same bytes handed to `sink` a piece at a time, in order, so that they need never be held
// whole.
using ReportSink = std::function<void(QByteArrayView piece)>;
void WriteCsv(const RunReport &report, const ReportSink &sink);
void WriteTsv(const RunReport &report, const ReportSink &sink);
void WriteJson(const RunReport &report, const ReportSink &sink);
void WriteTable(const RunReport &report, const ReportSink &sink);

} // namespace vnto
