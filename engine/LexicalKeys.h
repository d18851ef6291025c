#pragma once

// The keys of the block splitter's states: some byte or pair of bytes out of every token that
// could change a state or a line's kind there, and which of those keys the splitter may follow
// by itself. Worked out once per syntax, when its scanner is compiled.

#include "LexicalScan.h"
#include "LexicalSyntax.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The keys of a scanner state. A line holding none of them is plain.
class PlainKeys
{
public:
    // `before`: tried ahead of the line comments where both could start.
    void add(std::string_view token, bool folded = false, bool before = false);

    // A line comment that, met first on a line of code, makes the rest of it comment whatever
    // follows; it ends the line in the block splitter when it is a key of its own.
    void addLineComment(std::string_view marker, bool folded, LineCommentPlace place);

    // A token that, wherever it is met, leads to the state whose rule is `to` (a block comment's
    // opening in code, its closing inside it); the block splitter takes it when it is a key of its own.
    void addMove(std::string_view token, bool folded, bool before, const LexicalScan::Plain *to);

    // A token only at a line's very start (a block of whole lines such as POD's).
    void addLineStart(std::string_view token);

    // The state's rule, of kind `kind` between keys: its keys and what the splitter may do at each.
    LexicalScan::Plain plain(LexicalScan::Kind kind, std::uint32_t id = 0) const;

private:
    struct Token
    {
        std::string text;
        bool before;
        bool folded;
        bool line = false;
        bool move = false;
        bool lineStart = false;
        size_t best = 0; // where its pair key lies
    };
    struct Move
    {
        std::string token;
        const LexicalScan::Plain *to;
    };

    bool single(char c) const;
    // The keys a token is found by, with where each lies in it.
    template <class F>
    void finders(const Token &t, F f) const;
    // A token whose keys all lie at its start is found where it begins, before any later token.
    bool foundAtStart(const Token &t) const;
    // No other token can start where the marker does and win, nor begin before it and reach
    // over it (this looks at where a token could overlap, not at where its key lies).
    bool endsLine(const std::string &marker) const;
    // No other token tried first can start where this one does, and none that begins before it
    // and reaches over it can be missed: such a token must be found at its own start, earlier.
    bool movesCleanly(const std::string &token) const;

    std::vector<LexicalScan::Key> m_singles;
    std::vector<LexicalScan::Key> m_pairs;
    std::vector<Token> m_tokens;
    std::vector<std::string> m_lineComments;
    std::vector<std::string> m_afterDollar;
    std::vector<Move> m_moves;
};
