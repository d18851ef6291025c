#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

class TqzProjectDocument;
class TqzProjectParser;
struct TqzLineCounts;

// One row formatting for the details list, its export and the command-line companion,
// so the window and `vnto --format csv` always agree byte for byte.

// The cells of a row of counts, appended to `cells`: Total, Normal, Mixed, Comment and Empty in
// decimal, then their percentages of Total (0 without lines) as "%8.2f" (locale separator), or as
// the reports' "%f" with `shareWidth` 0.
void AppendCountCells(QStringList &cells, const TqzLineCounts &counts, int shareWidth = 8);

// The ten column captions, "FileName" to "Empty%".
QStringList DetailColumnCaptions();

// Name, the five counts in decimal and the four percentages as "%8.2f" (locale separator).
QStringList DocumentRowCells(const TqzProjectDocument &document);

// An all-languages run's twelve: the ten, then "Language" and "Path" (the file's path below the
// counted folder, "/"-separated).
QStringList LanguageDetailColumnCaptions();
QStringList LanguageDocumentRowCells(const TqzProjectDocument &document);
// The same cells for the parser's document `index`, read without building its object.
QStringList DocumentRowCells(const TqzProjectParser &parser, int index);
QStringList LanguageDocumentRowCells(const TqzProjectParser &parser, int index);

// Header and rows, every cell followed by the delimiter, CR LF after each line (the last
// too); no quoting. UTF-8 without a byte-order mark.
QByteArray FormatDelimited(const QStringList &header, const QList<QStringList> &rows, QChar delimiter);
// One line of that format appended to `text`: each cell followed by the delimiter, then CR LF.
void AppendDelimitedLine(QString &text, const QStringList &cells, QChar delimiter);
