#pragma once

// A comparison of two versions as the report forms show it, shared by `vnto diff` and the window.

#include "ReportDocument.h"
#include "TreeDiff.h"

#include <QByteArray>
#include <QChar>
#include <QStringList>

namespace vnto {

struct DiffReport
{
    const TreeDiffResult &result;
    QString oldName;
    QString newName;
};

ReportDocument DiffReportDocument(const DiffReport &report);
QByteArray FormatDiffJson(const DiffReport &report);
// One row per file, then one per skipped file, as the exports delimit them.
QByteArray FormatDiffDelimited(const TreeDiffResult &result, QChar delimiter);

// The per-file and per-language tables' columns: path (renamed: "old -> new"), status, language
// and the four change totals; language, files and the four totals.
QStringList DiffFileColumnCaptions();
QStringList DiffFileRowCells(const FileChange &file);
QStringList DiffLanguageColumnCaptions();
QStringList DiffLanguageRowCells(const LanguageChanges &language);

} // namespace vnto
