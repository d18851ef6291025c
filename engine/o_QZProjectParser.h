#pragma once

#include "PathTable.h"
#include "TextLines.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum TqzLineKind : quint8 { lkNormal = 1, lkEmpty, lkComment, lkBlockCommentStart, lkBlockCommentEnd, lkMixed };

class SpareCores;
class TqzProjectDocument;
struct LanguageDefinition;
// Stands in for a class reference with a virtual constructor: each document class's Create.
using TqzProjectDocumentClass = std::unique_ptr<TqzProjectDocument> (*)();

// The comment markers a classifier knows; one shared scanner serves every family.
enum class TqzCommentFamily : quint8 { Pascal, CFamily, Basic };

// A text's counts, before percentages.
struct TqzLineCounts
{
    qint64 totalLines = 0;
    qint64 normalLines = 0;
    qint64 emptyLines = 0;
    qint64 commentLines = 0;
    qint64 mixedLines = 0;
    TqzLineCounts &operator+=(const TqzLineCounts &other)
    {
        totalLines += other.totalLines;
        normalLines += other.normalLines;
        emptyLines += other.emptyLines;
        commentLines += other.commentLines;
        mixedLines += other.mixedLines;
        return *this;
    }
    friend bool operator==(const TqzLineCounts &, const TqzLineCounts &) = default;
};

// A kind's percentage of the lines: count ÷ total × 100, and 0 without lines.
inline double LineShare(qint64 count, qint64 total)
{
    return total > 0 ? double(count) / double(total) * 100.0 : 0.0;
}

// The five counts and four percentages that a document publishes for its file and the parser for
// its run, under the same names.
class LineFigures
{
public:
    qint64 TotalLineCount() const { return FTotalLineCount; }
    qint64 EmptyLinesCount() const { return FEmptyLinesCount; }
    qint64 CommentLinesCount() const { return FCommentLinesCount; }
    qint64 MixedLinesCount() const { return FMixedLinesCount; }
    qint64 NormaLinesCount() const { return FNormalLinesCount; }
    double EmptyLinesPercent() const { return FEmptyLinesPercent; }
    double CommentLinesPercent() const { return FCommentLinesPercent; }
    double MixedLinesPercent() const { return FMixedLinesPercent; }
    double NormaLinesPercent() const { return FNormaLinesPercent; }
    TqzLineCounts Counts() const
    {
        return {FTotalLineCount, FNormalLinesCount, FEmptyLinesCount, FCommentLinesCount, FMixedLinesCount};
    }

protected:
    // The counts (not the percentages) become `counts`.
    void SetCountFields(const TqzLineCounts &counts);
    void ClearCounters();
    // Only with lines: without, the percentages keep their 0 from ClearCounters.
    void CalculatePercentages();

    double FCommentLinesPercent = 0;
    double FNormaLinesPercent = 0;
    double FMixedLinesPercent = 0;
    double FEmptyLinesPercent = 0;
    qint64 FTotalLineCount = 0;
    qint64 FMixedLinesCount = 0;
    qint64 FEmptyLinesCount = 0;
    qint64 FCommentLinesCount = 0;
    qint64 FNormalLinesCount = 0;
};

class TqzProjectDocument : public QObject, public LineFigures
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QString ProjectFile READ ProjectFile WRITE SetProjectFile)
    Q_PROPERTY(qint64 TotalLineCount READ TotalLineCount)
    Q_PROPERTY(qint64 EmptyLinesCount READ EmptyLinesCount)
    Q_PROPERTY(qint64 CommentLinesCount READ CommentLinesCount)
    Q_PROPERTY(qint64 MixedLinesCount READ MixedLinesCount)
    Q_PROPERTY(qint64 NormaLinesCount READ NormaLinesCount)
    Q_PROPERTY(double EmptyLinesPercent READ EmptyLinesPercent)
    Q_PROPERTY(double CommentLinesPercent READ CommentLinesPercent)
    Q_PROPERTY(double MixedLinesPercent READ MixedLinesPercent)
    Q_PROPERTY(double NormaLinesPercent READ NormaLinesPercent)

public:
    explicit TqzProjectDocument(QObject *AOwner = nullptr);
    ~TqzProjectDocument() override;

    QString Name() const { return objectName(); }
    QString ProjectFile() const { return FProjectFile; }
    void SetProjectFile(const QString &Value);
    // The Name SetProjectFile gives a document of this path: the file name up to its first dot
    // when that is an identifier, else none.
    static QString NameOfFile(QStringView path);


    // Reads ProjectFile and counts its lines; throws EFOpenError when it cannot be opened
    // (EInOutError when reading fails part-way).
    void AnalyzeProjectFile();

    // The family whose markers ClassifyLine uses; the counting path classifies with the same
    // table. None on the plain document class, which cannot classify ("Abstract Error").
    virtual std::optional<TqzCommentFamily> CommentFamily() const { return std::nullopt; }
    // The language table's row that counts the document, and how much of its path names the
    // counted folder; none (0) for a one-language document.
    virtual const LanguageDefinition *LanguageRow() const { return nullptr; }
    virtual qsizetype PathRootLength() const { return 0; }

    // The run's stop request, which counting looks at while it reads a file, so that a
    // Stop is seen inside one large file too; not owned, and it must outlive the analysis.
    void setStopFlag(const std::atomic<bool> *flag) { m_stopFlag = flag; }
    // The run's cores it does not use at the moment, which counting one large file by markers
    // borrows for its parts; not owned, and it must outlive the analysis. None: never split.
    void setSpareCores(SpareCores *cores) { m_spareCores = cores; }

protected:
    virtual TqzLineKind ClassifyLine(const QString &ALine) const;
    // Reads ProjectFile and counts it; a document with markers of its own counts by those.
    virtual TqzLineCounts CountProjectFileLines() const;
    const std::atomic<bool> *stopFlag() const { return m_stopFlag; }
    SpareCores *spareCores() const { return m_spareCores; }

private:
    friend class TqzProjectParser; // fills a document rebuilt from its run's record
    void SetCounts(const TqzLineCounts &counts);
    static bool IsValidIdentifier(QStringView Ident);

    QString FProjectFile;
    const std::atomic<bool> *m_stopFlag = nullptr;
    SpareCores *m_spareCores = nullptr;
};

class TqzDelphiDocument : public TqzProjectDocument
{
    Q_OBJECT
public:
    using TqzProjectDocument::TqzProjectDocument;
    static std::unique_ptr<TqzProjectDocument> Create();
    std::optional<TqzCommentFamily> CommentFamily() const override { return TqzCommentFamily::Pascal; }

protected:
    TqzLineKind ClassifyLine(const QString &ALine) const override;
};

class TqzCBuilderDocument : public TqzProjectDocument
{
    Q_OBJECT
public:
    using TqzProjectDocument::TqzProjectDocument;
    static std::unique_ptr<TqzProjectDocument> Create();
    std::optional<TqzCommentFamily> CommentFamily() const override { return TqzCommentFamily::CFamily; }

protected:
    TqzLineKind ClassifyLine(const QString &ALine) const override;
};

class TqzVBNetDocument : public TqzProjectDocument
{
    Q_OBJECT
public:
    using TqzProjectDocument::TqzProjectDocument;
    static std::unique_ptr<TqzProjectDocument> Create();
    std::optional<TqzCommentFamily> CommentFamily() const override { return TqzCommentFamily::Basic; }

protected:
    TqzLineKind ClassifyLine(const QString &ALine) const override;
};

// The kind of one line by a family's markers, on UTF-16 units or on 8-bit text (ANSI or
// UTF-8 bytes give the same kinds, since every marker is ASCII).
TqzLineKind ClassifyLineText(TqzCommentFamily Family, QStringView ALine);
TqzLineKind ClassifyLineText(TqzCommentFamily Family, const char *ALine, qsizetype Length);

// The counting path of a document over a text's bytes as a file holds them (mark included),
// cut into chunks as reading the file would cut them; for benchmarks and checks.
TqzLineCounts CountTextLines(TqzCommentFamily Family, QByteArrayView Text,
                             qsizetype ChunkSize = DefaultTextChunkSize);
// The kinds that path gives each line, in order.
QList<TqzLineKind> ClassifyTextLines(TqzCommentFamily Family, QByteArrayView Text,
                                     qsizetype ChunkSize = DefaultTextChunkSize);
// Reads and counts one file as a document of the family does; throws as its analysis does, and
// EAnalysisStopped once `stop` is set. A large file is counted in parts on `spare` cores.
TqzLineCounts CountFileLines(TqzCommentFamily Family, const QString &Path, const std::atomic<bool> *stop = nullptr,
                             SpareCores *spare = nullptr);

class TqzProjectParser : public QObject, public LineFigures
{
    Q_OBJECT
    Q_PROPERTY(QString ProjectFile READ ProjectFile WRITE SetProjectFile)
    Q_PROPERTY(qint64 TotalLineCount READ TotalLineCount WRITE SetTotalLineCount)
    Q_PROPERTY(qint64 EmptyLinesCount READ EmptyLinesCount WRITE SetEmptyLinesCount)
    Q_PROPERTY(qint64 CommentLinesCount READ CommentLinesCount WRITE SetCommentLinesCount)
    Q_PROPERTY(qint64 MixedLinesCount READ MixedLinesCount WRITE SetMixedLinesCount)
    Q_PROPERTY(qint64 NormaLinesCount READ NormaLinesCount WRITE SetNormaLinesCount)
    Q_PROPERTY(double EmptyLinesPercent READ EmptyLinesPercent WRITE SetEmptyLinesPercent)
    Q_PROPERTY(double CommentLinesPercent READ CommentLinesPercent WRITE SetCommentLinesPercent)
    Q_PROPERTY(double MixedLinesPercent READ MixedLinesPercent WRITE SetMixedLinesPercent)
    Q_PROPERTY(double NormaLinesPercent READ NormaLinesPercent WRITE SetNormaLinesPercent)
    Q_PROPERTY(QString FileExtension READ FileExtension WRITE SetFileExtension)
    Q_PROPERTY(QObject *ProgressBar READ ProgressBar WRITE SetProgressBar)
    Q_PROPERTY(TqzProjectDocumentClass DocumentClass READ DocumentClass WRITE SetDocumentClass)

public:
    explicit TqzProjectParser(QObject *AOwner = nullptr);
    ~TqzProjectParser() override;

    QString ProjectFile() const { return FProjectFile; }
    void SetProjectFile(const QString &Value) { FProjectFile = Value; }

    void SetTotalLineCount(qint64 Value) { FTotalLineCount = Value; }
    void SetEmptyLinesCount(qint64 Value) { FEmptyLinesCount = Value; }
    void SetCommentLinesCount(qint64 Value) { FCommentLinesCount = Value; }
    void SetMixedLinesCount(qint64 Value) { FMixedLinesCount = Value; }
    void SetNormaLinesCount(qint64 Value) { FNormalLinesCount = Value; }
    void SetEmptyLinesPercent(double Value) { FEmptyLinesPercent = Value; }
    void SetCommentLinesPercent(double Value) { FCommentLinesPercent = Value; }
    void SetMixedLinesPercent(double Value) { FMixedLinesPercent = Value; }
    void SetNormaLinesPercent(double Value) { FNormaLinesPercent = Value; }

    QString FileExtension() const { return FFileExtension; }
    void SetFileExtension(const QString &Value) { FFileExtension = Value; }

    // Any QObject with int properties "maximum" and "value"; not owned, dropped when destroyed.
    QObject *ProgressBar() const { return FProgressBar.data(); }
    void SetProgressBar(QObject *Value);

    TqzProjectDocumentClass DocumentClass() const { return FDocumentClass; }
    void SetDocumentClass(TqzProjectDocumentClass Value) { FDocumentClass = Value; }

    // Called once per file found and once per file analysed (the window's processEvents).
    void SetProcessMessages(std::function<void()> Value) { FProcessMessages = std::move(Value); }

    // Entries below the searched folder to leave out ('/'-separated paths relative to it); a
    // folder left out is not searched. Unset, the folder search is exactly the plain one.
    using TqzExclusion = std::function<bool(QStringView RelativePath, bool IsFolder)>;
    void SetExclusion(TqzExclusion Value) { FExclusion = std::move(Value); }
    const TqzExclusion &Exclusion() const { return FExclusion; }

    // Threads that analyse the files found: 1 (the default) analyses them one after another on
    // the calling thread, 0 takes one per core. Documents, totals, progress and failures are the
    // same for any number; the search, the documents' creation and the messages stay on the
    // calling thread. With more than one, a run without messages and bar counts while it searches.
    int Jobs() const { return FJobs; }
    void SetJobs(int Value) { FJobs = std::max(Value, 0); }
    // The threads a run would use with Jobs() = 0.
    static int CoreCount();

    // Callable from any thread: the run in progress (or, when none is, the next one) soon ends
    // by throwing EAnalysisStopped, leaving the documents analysed so far and their totals
    // without percentages, as a failure leaves them.
    void RequestStop();
    // Whether a stop was asked, for long work of the run's own or of what it asks (the ignore rules).
    const std::atomic<bool> &StopFlag() const { return FStopRequested; }

    void AnalyzeFolder(const QString &AFolder, bool LookInSubFolders);
    void AnalyzeProject();

    int Count() const { return int(FRecords.size()); }
    TqzProjectDocument *Documents(int index) const;

    // A counted file's figures read without its document object, for callers that go over every
    // file of a large run (lists, exports): they never build one. Same bounds check as Documents.
    TqzLineCounts DocumentCounts(int index) const;
    QString DocumentName(int index) const;
    QString DocumentFile(int index) const;
    // The row of an all-languages document; null for a one-language document.
    const LanguageDefinition *DocumentLanguage(int index) const;
    // Below the counted folder, "/"-separated; the whole path for a one-language document.
    QString DocumentRelativePath(int index) const;

protected:
    virtual void CollectProjectFiles(const QString &AProjectFile);
    QStringList FClensedProjectFiles;
    // The same list kept compactly, for searches that may find millions of files; when it holds
    // any entry the run analyses it in place of FClensedProjectFiles.
    PathTable FFoundFiles;

    // For searches that do long work of their own: the throw that ends the run for a stop.
    void ThrowIfStopRequested();
    // Fills FClensedProjectFiles or FFoundFiles (and FListedAsFile) from the folder tree, calling
    // EntryFound after each entry it appends.
    virtual void SearchFolder(const QString &AFolder, bool LookInSubFolders);
    // A search's message for an entry it has just appended; a run on worker threads may then count
    // the entries found so far while the search goes on. A search that sends it must let
    // CreateDocument read what it collects while CountingWhileSearching().
    void EntryFound();
    // True while the run counts the entries of the search in progress: CreateDocument is then
    // called for them before EntriesBecomeResults.
    bool CountingWhileSearching() const { return FFeed != nullptr; }
    // The document for the collected entry `index`, not yet analysed. Called during the run and
    // again, with the same entry, when a caller asks for a document after it.
    virtual std::unique_ptr<TqzProjectDocument> CreateDocument(qsizetype index, const QString &path);
    // The collected entries are about to replace the previous run's results: what a subclass keeps
    // beside them for CreateDocument must now stay until the next call.
    virtual void EntriesBecomeResults() {}
    // Beside a list straight from the folder search: which entries were plain files when listed.
    std::vector<bool> FListedAsFile;
    void ProcessMessages();

private:
    // What a run keeps of a counted file; its path is ResultPath(entry).
    struct Record
    {
        TqzLineCounts counts;
        quint32 entry = 0;
        quint32 rootLength = 0;   // of a language document: where its relative path starts
        quint16 languageRow = NoLanguage;
        static constexpr quint16 NoLanguage = 0xFFFF;
    };
    const Record &RecordAt(int index) const;
    QString ResultPath(qsizetype entry) const;
    // An entry of the search in progress, or of the results once they own the entries.
    QString FoundPath(qsizetype entry) const;
    qsizetype FoundCount() const;
    // The worker threads that analyse the files (WorkerRun.h): the one place that decides how a
    // run is shared.
    class WorkerRun;
    int WorkerCount() const;
    bool MayCountWhileSearching() const;
    void AnalyzeFileList(WorkerRun *fed = nullptr);
    void AnalyzeInTurn(const std::vector<bool> &listedAsFile);
    // False when no worker thread could be started.
    bool AnalyzeOnWorkers(const std::vector<bool> &listedAsFile, int workers);
    // Keeps in a record what the analysed (or failed) document of an entry tells.
    void Keep(qsizetype entry, const TqzProjectDocument &document);
    void Tally(const Record &record);
    void DropResults();

    QString FProjectFile;
    // The results: every collected entry's path, and a record per counted file in order.
    PathTable FResultPaths;
    QStringList FResultList; // in its place when the entries were collected as a list
    std::vector<Record> FRecords;
    // Documents asked for after the run, built from their records on first use.
    mutable std::vector<std::unique_ptr<TqzProjectDocument>> FBuiltDocuments;
    QPointer<QObject> FProgressBar;
    TqzProjectDocumentClass FDocumentClass = nullptr;
    QString FFileExtension;
    std::function<void()> FProcessMessages;
    TqzExclusion FExclusion;
    int FJobs = 1;
    std::atomic<bool> FStopRequested = false;
    WorkerRun *FFeed = nullptr; // the run the search in progress feeds, if any
};

Q_DECLARE_METATYPE(TqzProjectDocumentClass)

class TqzDelphiProject : public TqzProjectParser
{
    Q_OBJECT
public:
    using TqzProjectParser::TqzProjectParser;

protected:
    void CollectProjectFiles(const QString &AProjectFile) override;
};
