#pragma once

#include "ReportDocument.h"

#include <QString>

#include <vector>

class TqzProjectParser;
struct HistoryPoint;
struct LanguageSummary;
struct TqzLineCounts;

namespace vnto {

struct RunReport;

// A finished count as tables: totals by kind, per language (all-languages runs), per file.
ReportDocument CountReportDocument(const RunReport &report, const QString &folder);
// A history as its commits' table and the counts over time.
ReportDocument HistoryReportDocument(const std::vector<HistoryPoint> &points, const QString &folder);

// The shared pieces: the totals by kind, and per language with its chart.
ReportTable KindTotalsTable(qint64 documents, const TqzLineCounts &counts);
void AddLanguageSections(ReportDocument &document, const std::vector<LanguageSummary> &languages);

} // namespace vnto
