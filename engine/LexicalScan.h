#pragma once

// The block splitter behind the lexical rules on 8-bit text. It finds line ends, blanks and a
// few key bytes 64 at a time and settles every plain line itself: a line that holds none of the
// keys of the scanner's state at its start cannot change that state, and its kind follows from
// whether it holds anything but blanks. A key that is a whole token with a single meaning (a line
// comment, a block comment's opening in code or its closing inside it) is followed here too.
// Every other line goes whole to the scalar scanner (LexicalScanner.cpp), which stays the
// authority and names the keys for the line after it.
// Plain C++ without Qt, so that its instruction-set variants (LexicalScanSse2.cpp,
// LexicalScanAvx2.cpp, LexicalScanAvx512.cpp, each built with its own flags over
// LexicalScanBlocks.h) share no inline code with the rest of the program.

#include "MarkerScan.h"

#include <cstdint>

namespace LexicalScan {

// The lexical rules' kinds, numbered as TqzLineKind.
enum Kind : std::uint8_t { KindNormal = 1, KindEmpty = 2, KindComment = 3, KindMixed = 6 };
inline constexpr int KindSlots = KindMixed + 1;

inline constexpr int MaxKeys = 8;

// One byte, or two in a row (second not 0).
struct Key
{
    char first = 0;
    char second = 0;
};

// What settles the next line without the scanner: if it holds none of the keys, it is empty
// when it holds only blanks (space, tab, form feed, vertical tab), else of kind `plain`.
struct Plain
{
    std::uint32_t id = 0; // the scanner state it belongs to: a rule with the same id is the same
    int keyCount = -1;    // -1: every line goes to the scanner
    bool pairs = false; // some key is two bytes
    // Bit k: key k, met first on a line, makes the rest of it comment and leaves the rule as it
    // is (a line comment in code): the line is comment, or mixed after more than blanks.
    std::uint32_t endsLine = 0;
    // Bit k: key k is a whole token that, met first on what is left of a line, moves the scan to
    // the rule `to[k]` right after it (a block comment opened in code, or closed inside one).
    std::uint32_t moves = 0;
    // Bit k: key k counts only as a line's first byte (a block of whole lines opened by "=").
    std::uint32_t lineStart = 0;
    // Bit k: key k, one byte, is nothing at all right after a '$' (Perl's $#array).
    std::uint32_t notAfterDollar = 0;
    Kind plain = KindNormal; // KindNormal in code, KindComment inside a comment
    Key keys[MaxKeys];
    const Plain *to[MaxKeys] = {};
};

// The scalar scanner: the kind of the whole line [p, p + n), and in `next` the rule for the
// line after it. `next` comes in as the rule the line begins in, which the splitter may have
// reached by its own moves.
struct Scanner
{
    Kind (*line)(void *owner, const char *p, std::int64_t n, Plain &next) = nullptr;
    void *owner = nullptr;
};

// Finished lines' kinds, handed on in batches, as the marker rule's splitter hands them.
using KindOut = MarkerScan::KindOut;

// Where finished lines go: added to counts by kind, or their kinds handed on (exactly one is set).
struct Output
{
    std::int64_t *byKind = nullptr; // KindSlots entries
    KindOut *kinds = nullptr;
};

// Where a text's split stands between chunks.
struct State
{
    Plain plain;          // the rule for the next line
    bool skipLf = false;  // a CR ended the last piece: an LF first in the next belongs to it
    bool stopped = false; // a NUL ended the text
    bool moving = false;  // some rule of the text's syntax moves on a key (else none is followed)
};

// Splits [p, e), which begins at a line start, as the text loader does (CR, LF or NUL end a line;
// then one CR, then one LF are skipped; NUL ends the text) and classifies each line. Returns where
// a line left open at e begins (e when none). [p, e) may be read 64 bytes past e.
using SplitFunction = const char *(*)(const Scanner &, State &, const char *p, const char *e, const Output &);

const char *SplitSse2(const Scanner &, State &, const char *p, const char *e, const Output &);
const char *SplitAvx2(const Scanner &, State &, const char *p, const char *e, const Output &);
const char *SplitAvx512(const Scanner &, State &, const char *p, const char *e, const Output &);

} // namespace LexicalScan
