#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QStringList>

#include <vector>

struct HistoryPoint;

namespace vnto {

// One row per commit, newest first: short id, date, the counts and their shares, files.
QStringList HistoryColumnCaptions();
QStringList HistoryRowCells(const HistoryPoint &point);

// With `rules` ("lexical" or "marker"), the table ends with a line naming them and the json
// holds them; without, both are as they always were.
QByteArray FormatHistoryTable(const std::vector<HistoryPoint> &points, const char *rules = nullptr);
// The table's cells, each followed by the delimiter, CR LF after each line, as the exports.
QByteArray FormatHistoryDelimited(const std::vector<HistoryPoint> &points, QChar delimiter);
QByteArray FormatHistoryJson(const std::vector<HistoryPoint> &points, const char *rules = nullptr);

} // namespace vnto
