#pragma once

#include <QtGlobal>

#include <vector>

struct LanguageDefinition;
struct CommentPair;

// How a literal is written. The scanner needs only where one starts and where it ends.
enum QuoteFlag : quint16 {
    QuoteEscapes = 1,      // a backslash takes the next character (a line end too)
    QuoteDoubled = 2,      // the closing quote written twice is text (Pascal, SQL, VB, C# verbatim)
    QuoteMultiline = 4,    // may span lines; otherwise it ends with its line
    QuoteShortChar = 8,    // a character literal: 'x' or '\...' only, else the quote is code (Rust lifetimes, C++ 1'000)
    QuoteCppRaw = 16,      // R"tag( ... )tag"
    QuoteHashed = 32,      // open is a prefix, then any number of '#', then a quote; the same number closes (Rust r#"..."#, Swift #"..."#)
    QuoteLongBracket = 64, // [[ ... ]] and [==[ ... ]==] (Lua, CMake bracket arguments)
    QuoteAfterWordStart = 128, // only where a word may start: not after a letter, digit or '_'
};

struct QuoteRule
{
    const char *open;
    const char *close;
    quint16 flags;
};

// Where a line-comment marker counts.
enum class LineCommentPlace : quint8 {
    Anywhere,
    WordStart,   // only after a blank, the line's start or ; & | ( ) (shells, YAML)
    NotAfterDollar, // anywhere but right after '$' (Perl's $#array)
    LineStart,   // only as the line's first non-blank text (INI, Dockerfile, Batch)
};

// A language row's literal syntax, nesting and documentation rules, beside its comment markers
// (which the row itself holds, shared with the marker rule).
struct LexicalSyntax
{
    std::vector<QuoteRule> quotes;
    bool nestedComments = false;
    LineCommentPlace lineCommentPlace = LineCommentPlace::Anywhere;
    // Lua-style level-marked comments: this prefix, then [, any number of '=', [ ... ] as many '=' ].
    const char *longBracketComment = nullptr;
    // Blocks opened and closed by a line starting (first column) with these words: Perl POD, Ruby =begin.
    std::vector<CommentPair> lineStartComments;
    // A triple-quoted string standing first on its line is documentation (Python).
    bool statementDocStrings = false;
    // A string right after one of these words, first on its line, is documentation (Elixir @doc).
    std::vector<const char *> docPrefixes;
    // Comment markers matched ignoring ASCII case (Batch REM, Fortran).
    bool caseInsensitiveComments = false;
    // The lexical rule's own comment markers where they differ from the marker rule's (whole
    // words such as REM); empty: the row's.
    std::vector<const char *> lexicalLineComments;
};

// The syntax of a row: table rows have theirs; any other row gets one from its markers alone.
const LexicalSyntax &SyntaxOf(const LanguageDefinition &language);
