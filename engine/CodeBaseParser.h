#pragma once

#include "LanguageTable.h"
#include "o_QZProjectParser.h"

#include <QString>

#include <vector>

// A document counted by the markers of its language's row.
class TqzLanguageDocument : public TqzProjectDocument
{
    Q_OBJECT
    Q_PROPERTY(QString Language READ Language)
    Q_PROPERTY(QString RelativePath READ RelativePath)

public:
    // `rootLength`: how much of the path names the counted folder (its "/" included).
    TqzLanguageDocument(const LanguageDefinition &language, qsizetype rootLength, QObject *AOwner = nullptr);

    QString Language() const { return QString::fromLatin1(FLanguage->name); }
    const LanguageDefinition &Definition() const { return *FLanguage; }
    // The path below the counted folder, "/"-separated.
    QString RelativePath() const { return ProjectFile().mid(FRootLength); }
    qsizetype RootLength() const { return FRootLength; }
    std::optional<TqzCommentFamily> CommentFamily() const override { return FLanguage->family; }

protected:
    TqzLineKind ClassifyLine(const QString &ALine) const override;
    TqzLineCounts CountProjectFileLines() const override;

private:
    const LanguageDefinition *FLanguage;
    qsizetype FRootLength;
};

// Counts every file of a folder tree whose language the table knows, each by its own markers:
// the folder search's order and rules, with the exclusion (ignore rules) leaving out more.
class TqzCodeBaseParser : public TqzProjectParser
{
    Q_OBJECT
public:
    using TqzProjectParser::TqzProjectParser;

protected:
    void SearchFolder(const QString &AFolder, bool LookInSubFolders) override;
    std::unique_ptr<TqzProjectDocument> CreateDocument(qsizetype index, const QString &path) override;
    void EntriesBecomeResults() override;

private:
    // Each entry's row of the language table, beside FFoundFiles; then beside the results.
    std::vector<quint16> FLanguages;
    qsizetype FRootLength = 0;
    std::vector<quint16> FResultLanguages;
    qsizetype FResultRootLength = 0;
};

// The name an all-languages row shows for a file: its own name up to the first dot after its
// leading dots (".eslintrc.js" gives ".eslintrc"), whatever characters it holds. One-language
// rows keep the rule that names identifiers only.
QString LanguageDocumentName(QStringView path);

// One row of a run's per-language summary.
struct LanguageSummary
{
    QString name;
    qint64 files = 0;
    TqzLineCounts counts;
    double normalPercent = 0, mixedPercent = 0, commentPercent = 0, emptyPercent = 0;
};
// The summaries of the parser's language documents, most lines first (ties in table order);
// empty when the run counted no language documents.
std::vector<LanguageSummary> SummarizeLanguages(const TqzProjectParser &parser);
// Percentages and that order for sums already made, given in table order.
std::vector<LanguageSummary> FinishLanguageSummaries(std::vector<LanguageSummary> rows);
