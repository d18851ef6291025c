#pragma once

#include "LanguageTable.h"
#include "LexicalSyntax.h"
#include "MarkerClassifier.h"
#include "TextLines.h"
#include "o_QZProjectParser.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The two ways a run may count: the marker rule (comment markers alone, block comments counted
// by their ends) or the lexical rule (each line read through its language's comment and literal
// syntax; the four kinds add up to the total).
enum class CountingRules : quint8 { Marker, Lexical };

struct LexicalOptions
{
    bool docStringsAsComments = false; // Python docstrings, Elixir @doc: comment instead of code
    friend bool operator==(const LexicalOptions &, const LexicalOptions &) = default;
};

// "lexical" or "marker", as outputs name them.
const char *RulesName(CountingRules rules);
std::optional<CountingRules> ParseRulesName(QStringView name);

// Which rules a run counts by, decided here only: the specified folder commands and projects count
// by markers, every other run (all languages, any table row) lexically; `chosen` overrides both.
CountingRules RulesForRun(bool specifiedCommand, std::optional<CountingRules> chosen);

// How a run over the language table counts, and which rows it takes.
struct CodeBaseCounting
{
    std::optional<CountingRules> chosen; // unset: RulesForRun's choice for the kind of run
    LexicalOptions lexical;
    std::vector<const LanguageDefinition *> rows; // empty: every row of the table
    CountingRules rulesFor(bool specifiedCommand) const { return RulesForRun(specifiedCommand, chosen); }
    bool takes(const LanguageDefinition *row) const;
    TqzLineCounts countText(const LanguageDefinition &language, QByteArrayView bytes) const;
    // Throws as the documents' analysis does.
    TqzLineCounts countFile(const LanguageDefinition &language, const QString &path) const;
};

// The lexical scanner of one row, compiled from its syntax. Lines go in whole, in order; its state
// carries comments and literals from one line to the next. Reusable: reset() starts a new text.
class LexicalScanner
{
public:
    LexicalScanner(const LanguageDefinition &language, LexicalOptions options = {});
    ~LexicalScanner();
    LexicalScanner(const LexicalScanner &) = delete;
    LexicalScanner &operator=(const LexicalScanner &) = delete;

    // The kind of the next line (never lkBlockCommentStart/End): empty, comment, mixed or normal.
    TqzLineKind line(const char *text, qsizetype length);
    TqzLineKind line(const char16_t *text, qsizetype length);
    void reset();

    struct Compiled;
    struct State;

private:
    std::shared_ptr<const Compiled> m_compiled;
    std::unique_ptr<State> m_state;
};

// The lexical counts of a text's bytes as a file holds them (mark included), split as the loader
// splits it, in chunks of `chunkSize`. 8-bit text takes `path` (as the marker rule's; the scalar
// path is the authority the others are held to), UTF-16 the scalar scanner.
TqzLineCounts CountTextLexically(const LanguageDefinition &language, QByteArrayView text, LexicalOptions options = {},
                                 qsizetype chunkSize = DefaultTextChunkSize, ScanPath path = FastestScanPath());
QList<TqzLineKind> ClassifyTextLexically(const LanguageDefinition &language, QByteArrayView text,
                                         LexicalOptions options = {}, qsizetype chunkSize = DefaultTextChunkSize,
                                         ScanPath path = FastestScanPath());
// Reads and counts one file; throws as the documents' analysis does, and EAnalysisStopped once
// `stop` is set (it is looked at before each chunk is read).
TqzLineCounts CountFileLexically(const LanguageDefinition &language, const QString &path, LexicalOptions options = {},
                                 const std::atomic<bool> *stop = nullptr);
