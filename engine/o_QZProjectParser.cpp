#include "o_QZProjectParser.h"

#include "Exceptions.h"
#include "FileSystem.h"
#include "TextLines.h"

#include <QMetaProperty>

#include <array>
#include <climits>

namespace {

// What a line has shown so far; lines may arrive in pieces, so pairs are matched against the
// unit before each piece too.
struct LineScan
{
    qint64 length = 0;
    qint64 commentPos = -1; // 0-based start of the first line-comment marker
    char16_t prev = 0;
    bool open = false;
    bool close = false;
};

// The last character of every marker: scanning stops only at these.
template <TqzCommentFamily F>
constexpr std::array<bool, 128> MarkerEnds()
{
    std::array<bool, 128> t{};
    if constexpr (F == TqzCommentFamily::Pascal) {
        t['{'] = t['}'] = t['*'] = t[')'] = t['/'] = true;
    } else if constexpr (F == TqzCommentFamily::CFamily) {
        t['*'] = t['/'] = true;
    } else {
        t['\''] = true;
    }
    return t;
}

template <TqzCommentFamily F, typename Ch>
inline void ScanPiece(LineScan &s, const Ch *p, qsizetype n)
{
    if (n <= 0)
        return;
    if (!s.open) {
        static constexpr std::array<bool, 128> ends = MarkerEnds<F>();
        for (qsizetype i = 0; i < n; ++i) {
            const auto c = static_cast<std::make_unsigned_t<Ch>>(p[i]);
            if (c >= 128 || !ends[c])
                continue;
            const char16_t before = i > 0 ? char16_t(static_cast<std::make_unsigned_t<Ch>>(p[i - 1])) : s.prev;
            if constexpr (F == TqzCommentFamily::Pascal) {
                if (c == '{' || (c == '*' && before == u'(')) {
                    s.open = true;
                    break;
                }
                if (c == '}' || (c == ')' && before == u'*'))
                    s.close = true;
                else if (c == '/' && before == u'/' && s.commentPos < 0)
                    s.commentPos = s.length + i - 1;
            } else if constexpr (F == TqzCommentFamily::CFamily) {
                if (c == '*' && before == u'/') {
                    s.open = true;
                    break;
                }
                if (c == '/' && before == u'*')
                    s.close = true;
                if (c == '/' && before == u'/' && s.commentPos < 0)
                    s.commentPos = s.length + i - 1;
            } else {
                if (s.commentPos < 0)
                    s.commentPos = s.length + i;
            }
        }
    }
    s.prev = char16_t(static_cast<std::make_unsigned_t<Ch>>(p[n - 1]));
    s.length += n;
}

inline TqzLineKind Finish(const LineScan &s)
{
    if (s.length == 0)
        return lkEmpty;
    if (s.open)
        return lkBlockCommentStart;
    if (s.close)
        return lkBlockCommentEnd;
    if (s.commentPos > 0)
        return lkMixed;
    if (s.commentPos == 0)
        return lkComment;
    return lkNormal;
}

template <TqzCommentFamily F, typename Ch>
TqzLineKind Classify(const Ch *p, qsizetype n)
{
    LineScan s;
    ScanPiece<F>(s, p, n);
    return Finish(s);
}

template <typename Ch>
TqzLineKind ClassifyAs(TqzCommentFamily family, const Ch *p, qsizetype n)
{
    switch (family) {
    case TqzCommentFamily::Pascal: return Classify<TqzCommentFamily::Pascal>(p, n);
    case TqzCommentFamily::CFamily: return Classify<TqzCommentFamily::CFamily>(p, n);
    case TqzCommentFamily::Basic: return Classify<TqzCommentFamily::Basic>(p, n);
    }
    return lkNormal;
}

struct Counts
{
    qint64 total = 0, normal = 0, empty = 0, comment = 0, mixed = 0;
};

// Classifies straight from the loader's buffer and keeps the block accounting: a block end adds
// the distance from the last block start (from line 0 when none came before).
template <TqzCommentFamily F>
class LineCounter final : public TextLineSink
{
public:
    void text8(const char *text, qsizetype length, bool lineEnds) override
    {
        ScanPiece<F>(m_line, text, length);
        if (lineEnds)
            endLine();
    }
    void text16(const char16_t *text, qsizetype length, bool lineEnds) override
    {
        ScanPiece<F>(m_line, text, length);
        if (lineEnds)
            endLine();
    }
    Counts counts;

private:
    void endLine()
    {
        switch (Finish(m_line)) {
        case lkNormal: ++counts.normal; break;
        case lkEmpty: ++counts.empty; break;
        case lkComment: ++counts.comment; break;
        case lkBlockCommentStart:
            ++counts.comment;
            m_blockStart = counts.total;
            break;
        case lkBlockCommentEnd: counts.comment += counts.total - m_blockStart; break;
        case lkMixed: ++counts.mixed; break;
        }
        ++counts.total;
        m_line = LineScan();
    }

    LineScan m_line;
    qint64 m_blockStart = 0;
};

template <TqzCommentFamily F>
Counts CountFile(const QString &path)
{
    LineCounter<F> counter;
    if (!ScanTextFile(path, counter))
        return {};
    return counter.counts;
}

double Percent(qint64 count, qint64 total)
{
    return double(count) / double(total) * 100.0;
}

[[noreturn]] void RaiseAbstractError()
{
    throw EVntoError(QStringLiteral("Abstract Error"));
}

} // namespace

TqzLineKind ClassifyLineText(TqzCommentFamily Family, QStringView ALine)
{
    return ClassifyAs(Family, ALine.utf16(), ALine.size());
}

TqzLineKind ClassifyLineText(TqzCommentFamily Family, const char *ALine, qsizetype Length)
{
    return ClassifyAs(Family, ALine, Length);
}

// ---------------------------------------------------------------------------------------------

TqzProjectDocument::TqzProjectDocument(QObject *AOwner)
    : QObject(AOwner)
{
}

TqzProjectDocument::~TqzProjectDocument() = default;

bool TqzProjectDocument::IsValidIdentifier(const QString &Ident)
{
    if (Ident.isEmpty())
        return false;
    auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    if (!letter(Ident.front().unicode()))
        return false;
    for (const QChar ch : Ident) {
        const char16_t c = ch.unicode();
        if (!letter(c) && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

void TqzProjectDocument::SetProjectFile(const QString &Value)
{
    FProjectFile = Value;
    const QStringView fileName = QStringView(Value).mid(Value.lastIndexOf(u'/') + 1);
    const qsizetype dot = fileName.indexOf(u'.');
    const QString candidate = dot > 0 ? fileName.left(dot).toString() : QString();
    if (IsValidIdentifier(candidate))
        setObjectName(candidate);
}

void TqzProjectDocument::ClearCounters()
{
    FTotalLineCount = FMixedLinesCount = FEmptyLinesCount = FCommentLinesCount = FNormalLinesCount = 0;
    FCommentLinesPercent = FNormaLinesPercent = FMixedLinesPercent = FEmptyLinesPercent = 0;
}

void TqzProjectDocument::CalculatePercentages()
{
    if (FTotalLineCount <= 0)
        return;
    FNormaLinesPercent = Percent(FNormalLinesCount, FTotalLineCount);
    FCommentLinesPercent = Percent(FCommentLinesCount, FTotalLineCount);
    FMixedLinesPercent = Percent(FMixedLinesCount, FTotalLineCount);
    FEmptyLinesPercent = Percent(FEmptyLinesCount, FTotalLineCount);
}

void TqzProjectDocument::AnalyzeProjectFile()
{
    ClearCounters();
    const std::optional<TqzCommentFamily> family = CommentFamily();
    if (!family)
        RaiseAbstractError();
    Counts c;
    switch (*family) {
    case TqzCommentFamily::Pascal: c = CountFile<TqzCommentFamily::Pascal>(FProjectFile); break;
    case TqzCommentFamily::CFamily: c = CountFile<TqzCommentFamily::CFamily>(FProjectFile); break;
    case TqzCommentFamily::Basic: c = CountFile<TqzCommentFamily::Basic>(FProjectFile); break;
    }
    FTotalLineCount = c.total;
    FNormalLinesCount = c.normal;
    FEmptyLinesCount = c.empty;
    FCommentLinesCount = c.comment;
    FMixedLinesCount = c.mixed;
    CalculatePercentages();
}

TqzLineKind TqzProjectDocument::ClassifyLine(const QString &) const
{
    RaiseAbstractError();
}

TqzLineKind TqzDelphiDocument::ClassifyLine(const QString &ALine) const
{
    return ClassifyLineText(TqzCommentFamily::Pascal, ALine);
}

TqzLineKind TqzCBuilderDocument::ClassifyLine(const QString &ALine) const
{
    return ClassifyLineText(TqzCommentFamily::CFamily, ALine);
}

TqzLineKind TqzVBNetDocument::ClassifyLine(const QString &ALine) const
{
    return ClassifyLineText(TqzCommentFamily::Basic, ALine);
}

std::unique_ptr<TqzProjectDocument> TqzDelphiDocument::Create()
{
    return std::make_unique<TqzDelphiDocument>();
}

std::unique_ptr<TqzProjectDocument> TqzCBuilderDocument::Create()
{
    return std::make_unique<TqzCBuilderDocument>();
}

std::unique_ptr<TqzProjectDocument> TqzVBNetDocument::Create()
{
    return std::make_unique<TqzVBNetDocument>();
}

// ---------------------------------------------------------------------------------------------

TqzProjectParser::TqzProjectParser(QObject *AOwner)
    : QObject(AOwner)
{
}

TqzProjectParser::~TqzProjectParser() = default;

void TqzProjectParser::SetProgressBar(QObject *Value)
{
    // QPointer drops the reference by itself when the bar is destroyed.
    FProgressBar = Value;
}

TqzProjectDocument *TqzProjectParser::Documents(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FDocuments[size_t(index)].get();
}

void TqzProjectParser::CollectProjectFiles(const QString &)
{
}

void TqzProjectParser::ProcessMessages()
{
    if (FProcessMessages)
        FProcessMessages();
}

void TqzProjectParser::ClearCounters()
{
    FTotalLineCount = FEmptyLinesCount = FCommentLinesCount = FMixedLinesCount = FNormalLinesCount = 0;
    FCommentLinesPercent = FMixedLinesPercent = FEmptyLinesPercent = FNormaLinesPercent = 0;
}

void TqzProjectParser::CalculatePercentages()
{
    if (FTotalLineCount <= 0)
        return;
    FNormaLinesPercent = Percent(FNormalLinesCount, FTotalLineCount);
    FCommentLinesPercent = Percent(FCommentLinesCount, FTotalLineCount);
    FMixedLinesPercent = Percent(FMixedLinesCount, FTotalLineCount);
    FEmptyLinesPercent = Percent(FEmptyLinesCount, FTotalLineCount);
}

void TqzProjectParser::SearchFolder(const QString &AFolder, bool LookInSubFolders)
{
    ::SearchFolder(AFolder, FFileExtension, LookInSubFolders, [this](const QString &path) {
        FClensedProjectFiles.append(path);
        ProcessMessages();
    });
}

void TqzProjectParser::AnalyzeFolder(const QString &AFolder, bool LookInSubFolders)
{
    FClensedProjectFiles.clear();
    SearchFolder(AFolder, LookInSubFolders);
    AnalyzeFileList();
}

void TqzProjectParser::AnalyzeProject()
{
    CollectProjectFiles(FProjectFile);
    AnalyzeFileList();
}

void TqzProjectParser::AnalyzeFileList()
{
    ClearCounters();
    FDocuments.clear();
    if (QObject *bar = FProgressBar.data()) {
        bar->setProperty("maximum", int(std::min<qsizetype>(FClensedProjectFiles.size(), INT_MAX)));
        bar->setProperty("value", 0);
    }
    for (const QString &entry : std::as_const(FClensedProjectFiles)) {
        if (!FileExists(entry))
            continue;
        if (!FDocumentClass)
            throw EVntoError(QStringLiteral("No document class is set for the analysis of \"%1\"").arg(entry));
        TqzProjectDocument *document = FDocuments.emplace_back(FDocumentClass()).get();
        document->SetProjectFile(entry);
        document->AnalyzeProjectFile();
        FNormalLinesCount += document->NormaLinesCount();
        FEmptyLinesCount += document->EmptyLinesCount();
        FCommentLinesCount += document->CommentLinesCount();
        FMixedLinesCount += document->MixedLinesCount();
        FTotalLineCount += document->TotalLineCount();
        if (QObject *bar = FProgressBar.data())
            bar->setProperty("value", bar->property("value").toInt() + 1);
        ProcessMessages();
    }
    CalculatePercentages();
}

// ---------------------------------------------------------------------------------------------

namespace {

// The extension starts at the last "." unless a "/" follows it.
bool HasPascalUnitExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || name.indexOf(u'/', dot) >= 0)
        return false;
    return QStringView(name).mid(dot) == u".pas";
}

// The text between the last two apostrophes, or none.
std::optional<QString> QuotedName(const QString &line)
{
    const qsizetype last = line.lastIndexOf(u'\'');
    if (last <= 0)
        return std::nullopt;
    const qsizetype before = line.lastIndexOf(u'\'', last - 1);
    if (before < 0)
        return std::nullopt;
    return line.mid(before + 1, last - before - 1);
}

} // namespace

void TqzDelphiProject::CollectProjectFiles(const QString &AProjectFile)
{
    FClensedProjectFiles.clear();
    QStringList lines;
    if (FileExists(AProjectFile))
        lines = LoadTextLines(AProjectFile);

    // A project path without a folder leaves its units relative to the current directory.
    QString folder = AProjectFile.left(AProjectFile.lastIndexOf(u'/') + 1);
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';

    // The listed test compares case-folded forms, kept in step with the list.
    QSet<QString> listed;
    for (const QString &line : std::as_const(lines)) {
        const std::optional<QString> name = QuotedName(line);
        if (!name || name->isEmpty())
            continue;
        if (listed.contains(name->toCaseFolded()))
            continue;
        const QString path = FileExists(*name) ? *name : folder + *name;
        if (!HasPascalUnitExtension(*name))
            continue;
        FClensedProjectFiles.append(path);
        listed.insert(path.toCaseFolded());
    }
}
