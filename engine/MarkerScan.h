#pragma once

// Where counting a text happens. platform/TextSplitter.h cuts the chunks of a text into lines as
// the text loader does (or hands whole 8-bit chunks to a scanner that splits them itself).
// MarkerClassifier.h/.cpp is the classifier of a language row: it reads and counts files, chooses
// the scan path at run time (scalar, SSE2, AVX2, AVX-512) and scans UTF-16 text, and rows the
// blocks cannot hold, character by character. This header
// and MarkerScan.cpp hold the block scanner's shared types and the compiling of a row's markers;
// MarkerScanBlocks.h is its splitter, written once and built by each instruction set's own unit
// (MarkerScanSse2.cpp, MarkerScanAvx2.cpp, MarkerScanAvx512.cpp). LineAccounting.h holds the
// rules every path ends in: a scanned line's kind, and the accounting that turns kinds into counts.

// The block scanner behind counting 8-bit text: a row's markers compiled into byte comparisons,
// and a splitter that finds line ends and markers 64 bytes at a time. Plain C++ without Qt, so
// that its instruction-set variants (each its own unit, built with its own flags) share no
// inline code with the rest of the program.

#include <cstdint>

namespace MarkerScan {

// The line rule's kinds, numbered as TqzLineKind.
enum Kind : std::uint8_t { KindNormal = 1, KindEmpty, KindComment, KindBlockStart, KindBlockEnd, KindMixed };

// The rule's order as selections, not a chain of branches: kinds vary from line to line. Local
// to each unit (static), as everything the variants share here is.
static inline Kind KindOf(std::int64_t length, std::int64_t commentPos, bool open, bool close)
{
    int kind = KindNormal;
    kind = commentPos == 0 ? KindComment : kind;
    kind = commentPos > 0 ? KindMixed : kind;
    kind = close ? KindBlockEnd : kind;
    kind = open ? KindBlockStart : kind;
    kind = length == 0 ? KindEmpty : kind;
    return Kind(kind);
}

enum Role : std::uint8_t { RoleOpen, RoleClose, RoleLine };

inline constexpr int MaxMarkers = 16;
inline constexpr int MaxLength = 8;  // the bytes before a block that a marker may reach back to
inline constexpr int MaxGroups = 4;  // distinct lengths among line-comment markers

// Where a block's marker hits go: opening, closing, and one slot per line-comment length.
inline constexpr int SlotOpen = 0;
inline constexpr int SlotClose = 1;
inline constexpr int SlotComment = 2; // + the group
inline constexpr int SlotCount = SlotComment + MaxGroups;

inline constexpr int MaxTerms = 32;   // characters of all markers together

// A row's markers as terms ordered by slot, so that a block's hits gather in values the compiler
// can keep in registers: the terms of slot s are [slotEnd[s - 1], slotEnd[s]). A term compares
// its character where it stands when its marker ends at a byte, and ANDs that into the marker's
// hits; the marker's last term adds them to the slot.
struct Program
{
    struct Term
    {
        std::uint64_t last = 0; // all ones on a marker's last term
        char character = 0;
        std::uint8_t shift = 0; // from the marker's end back to the character
    };
    int markerCount = 0;
    int termCount = 0;
    Term terms[MaxTerms];
    std::uint8_t slotEnd[SlotCount] = {};
    int groupCount = 0;
    std::uint8_t groupTail[MaxGroups] = {}; // length - 1 of the group's markers
};

// False when the marker cannot be scanned by blocks (too many markers or line-comment lengths,
// a line end or a byte past ASCII in it); the row then keeps the scalar scanner.
bool AddMarker(Program &program, const char *text, Role role);

// What the current line has shown so far.
struct Line
{
    std::int64_t length = 0;
    std::int64_t commentPos = -1; // where the earliest line-comment marker starts
    bool open = false;
    bool close = false;
};

// Where a text's scan stands between pieces.
struct State
{
    Line line;
    std::uint64_t tail = 0; // the 8 bytes before the next piece, the latest in the top byte
    bool skipLf = false;    // a CR ended the last piece: an LF first in the next belongs to it
    bool inLine = false;    // a line is open, with at least one character
    bool stopped = false;   // a NUL ended the text
};

// The block accounting's running sums: a block start counts 1 and is remembered; a block end adds
// the distance from the last block start (from line 0 when none came before). The block ends
// before the first start are counted apart, so that a text counted in parts can be joined (Join).
struct Tally
{
    std::int64_t byKind[KindMixed + 1] = {};
    std::int64_t endSums = 0;
    std::int64_t total = 0;
    std::int64_t blockStart = 0;
    std::int64_t leadingEnds = 0; // block ends before the first block start
    bool opened = false;          // a block start came
};

static inline void Count(Tally &t, Kind kind)
{
    ++t.byKind[kind];
    t.endSums += kind == KindBlockEnd ? t.total - t.blockStart : 0;
    t.leadingEnds += kind == KindBlockEnd && !t.opened;
    t.blockStart = kind == KindBlockStart ? t.total : t.blockStart;
    t.opened |= kind == KindBlockStart;
    ++t.total;
}

// Adds the tally of the text that follows, counted from its own first line: its leading block
// ends measured from line 0 are measured from the last block start before it instead.
static inline void Join(Tally &t, const Tally &next)
{
    for (int k = 0; k <= KindMixed; ++k)
        t.byKind[k] += next.byKind[k];
    t.endSums += next.endSums + next.leadingEnds * (t.total - t.blockStart);
    t.leadingEnds += t.opened ? 0 : next.leadingEnds;
    t.blockStart = next.opened ? t.total + next.blockStart : t.blockStart;
    t.opened |= next.opened;
    t.total += next.total;
}

// Finished lines' kinds, handed on in batches; empty again whenever a split returns.
struct KindOut
{
    static constexpr int Capacity = 1024;
    std::uint8_t kinds[Capacity];
    int count = 0;
    void (*drain)(void *owner, const std::uint8_t *kinds, int count) = nullptr;
    void *owner = nullptr;
};

static inline void Flush(KindOut &out)
{
    if (out.count > 0)
        out.drain(out.owner, out.kinds, out.count);
    out.count = 0;
}

static inline void Push(KindOut &out, Kind kind)
{
    out.kinds[out.count++] = kind;
    if (out.count == KindOut::Capacity)
        Flush(out);
}

// Where finished lines go: counted into a tally, or their kinds handed on (exactly one is set).
struct Output
{
    Tally *tally = nullptr;
    KindOut *kinds = nullptr;
};

// Splits [p, e) as the text loader does (CR, LF or NUL end a line; then one CR, then one LF are
// skipped; NUL ends the text) and classifies each line. [p, e) may be read 64 bytes past e.
using SplitFunction = void (*)(const Program &, State &, const char *p, const char *e, const Output &);

void SplitSse2(const Program &, State &, const char *p, const char *e, const Output &);
void SplitAvx2(const Program &, State &, const char *p, const char *e, const Output &);
void SplitAvx512(const Program &, State &, const char *p, const char *e, const Output &);

} // namespace MarkerScan
