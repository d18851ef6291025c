/*
 * Classifies each line of a text as empty, comment, mixed or normal by following comments and
 * literals from line to line. A language's syntax is compiled into sorted token tables, a set of
 * start characters and the block splitter's rules. ScanLine then walks one whole line at a time
 * and carries its state into the next, so lines must come in order. Text arrives through a sink:
 * the basic one joins cut lines and scans each, the block one lets a splitter settle lines and
 * call back for the rest. Scanner state and splitter rule must describe the same position at each
 * handover.
 */
#include "LexicalScanner.h"

#include "LexicalKeys.h"
#include "LexicalScan.h"
#include "MarkerClassifier.h"
#include "TextSplitter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

const char *RulesName(CountingRules rules)
{
    return rules == CountingRules::Lexical ? "lexical" : "marker";
}

// Takes the names RulesName gives, in any letter case. Anything else, an empty name included, is
// nullopt, so a caller can tell a bad name from a choice.
std::optional<CountingRules> ParseRulesName(QStringView name)
{
    if (name.compare(u"lexical", Qt::CaseInsensitive) == 0)
        return CountingRules::Lexical;
    if (name.compare(u"marker", Qt::CaseInsensitive) == 0)
        return CountingRules::Marker;
    return std::nullopt;
}

// An explicit choice wins over specifiedCommand, which decides only when nothing was chosen.
CountingRules RulesForRun(bool specifiedCommand, std::optional<CountingRules> chosen)
{
    if (chosen)
        return *chosen;
    return specifiedCommand ? CountingRules::Marker : CountingRules::Lexical;
}

// An empty list of rows means no restriction, not that nothing is taken. Rows are compared by
// address, so a copy of a listed row is not found.
bool CodeBaseCounting::takes(const LanguageDefinition *row) const
{
    return row && (rows.empty() || std::find(rows.begin(), rows.end(), row) != rows.end());
}

TqzLineCounts CodeBaseCounting::countText(const LanguageDefinition &language, QByteArrayView bytes) const
{
    return rulesFor(false) == CountingRules::Lexical ? CountTextLexically(language, bytes, lexical)
                                                     : CountTextLines(language, bytes);
}

TqzLineCounts CodeBaseCounting::countFile(const LanguageDefinition &language, const QString &path) const
{
    return rulesFor(false) == CountingRules::Lexical ? CountFileLexically(language, path, lexical)
                                                     : CountFileLines(language, path);
}

namespace {

// The rules' ids (LexicalScan::Plain::id) of the states the block splitter enters by itself:
// code is 0, block comment k (at depth one) this.
constexpr std::uint32_t BlockRuleIds = 0x100;
// LexicalBlockSink::enter gets k back by subtraction, so this must stay a plain offset: the pair
// at index 2 has 0x102. The next ids in use start at 0x200, which leaves room for 256 pairs.
std::uint32_t BlockRuleId(size_t k)
{
    return BlockRuleIds + std::uint32_t(k);
}

} // namespace

// A language's syntax made ready for scanning, shared as const once built. Its rules point at one
// another by address (codePlain to blockPlains and back), so an object must stay where it was
// built: a copy's rules would lead into the original.
struct LexicalScanner::Compiled
{
    struct Quote
    {
        std::string open;
        std::string close;
        quint16 flags = 0;
    };
    std::vector<CommentPair> blocks; // longest opening first
    std::vector<std::string> blockOpens, blockCloses; // the same, measured once
    std::vector<std::string> lineComments;
    std::vector<Quote> quotes;       // longest opening first
    std::vector<CommentPair> lineStart;
    std::vector<std::string> docPrefixes;
    std::string longComment;
    // Indexed by ASCII code, so a character has to be tested for being below 128 before it is
    // looked up here.
    std::array<bool, 128> start{};   // characters that may begin any of the above
    std::array<char, 8> startList{}; // the same as a list, when it is this short
    int startCount = 0;              // 0: too many for the list
    LineCommentPlace place = LineCommentPlace::Anywhere;
    bool nested = false;
    bool statementDocs = false;
    bool caseInsensitive = false;
    LexicalOptions options;
    // The keys of each state a line may start in (see LexicalScan.h); a C++ raw literal's depend
    // on its tag and are made when met.
    LexicalScan::Plain codePlain;
    LexicalScan::Plain longCommentPlain;
    bool moving = false; // some rule moves on a key
    // These three run parallel to blocks, quotes and lineStart: State::index picks the entry in
    // either.
    std::vector<LexicalScan::Plain> blockPlains;
    std::vector<LexicalScan::Plain> quotePlains;
    std::vector<LexicalScan::Plain> startPlains;

    Compiled(const LanguageDefinition &language, LexicalOptions o)
        : options(o)
    {
        const LexicalSyntax &syntax = SyntaxOf(language);
        nested = syntax.nestedComments;
        place = syntax.lineCommentPlace;
        statementDocs = syntax.statementDocStrings;
        caseInsensitive = syntax.caseInsensitiveComments;
        if (syntax.longBracketComment) {
            longComment = syntax.longBracketComment;
            mark(longComment);
        }
        for (const CommentPair &pair : language.blockComments) {
            // The level-marked form replaces the plain pair the marker rule knows (Lua's --[[ ]]).
            if (!longComment.empty() && std::strncmp(pair.open, longComment.c_str(), longComment.size()) == 0)
                continue;
            blocks.push_back(pair);
            mark(pair.open);
        }
        // Longest first, so that an opening which begins another cannot hide it: if { were tried
        // before {-, the latter would never be met. The stable sort keeps the table's order among
        // equal lengths.
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const CommentPair &a, const CommentPair &b) { return std::strlen(a.open) > std::strlen(b.open); });
        // Filled after the sort, because blocks, blockOpens and blockCloses are read with one
        // index.
        for (const CommentPair &pair : blocks) {
            blockOpens.emplace_back(pair.open);
            blockCloses.emplace_back(pair.close);
        }
        // A syntax's own list replaces the language's line comments; the two are not joined.
        const std::vector<const char *> &lines = syntax.lexicalLineComments.empty() ? language.lineComments
                                                                                   : syntax.lexicalLineComments;
        for (const char *m : lines) {
            lineComments.emplace_back(m);
            mark(m);
        }
        for (const QuoteRule &q : syntax.quotes) {
            quotes.push_back({q.open, q.close, q.flags});
            // What is marked is the character the literal is met by. A hashed literal without an
            // opening is met at its first #, and mark would do nothing for the empty string.
            if (q.flags & QuoteLongBracket)
                mark("[");
            else if ((q.flags & QuoteHashed) && !*q.open)
                mark("#");
            else
                mark(q.open);
        }
        // If " were tried before """, a triple quote would be read as an empty literal followed by
        // the opening of another.
        std::stable_sort(quotes.begin(), quotes.end(),
                         [](const Quote &a, const Quote &b) { return a.open.size() > b.open.size(); });
        lineStart = syntax.lineStartComments;
        for (const char *d : syntax.docPrefixes) {
            docPrefixes.emplace_back(d);
            mark(d);
        }
        // Lists the marked characters for skipTo's vector search. The list must be complete or
        // unused, since a character left out would be skipped over in the text; a ninth therefore
        // sets the count back to 0, and skipTo goes by `start` alone.
        for (int ch = 1; ch < 128; ++ch) {
            if (!start[size_t(ch)])
                continue;
            if (startCount == int(startList.size())) {
                startCount = 0;
                break;
            }
            startList[size_t(startCount++)] = char(ch);
        }
        // Comes last, as the rules are made from the sorted tables above.
        compilePlains();
    }

    // Builds the splitter's rules. A token that ScanLine acts on in some state needs a key in that
    // state's rule: without one the splitter would settle the line by itself and miss the change.
    // A key too many costs only a call to the scanner.
    void compilePlains()
    {
        // Inside a block comment only its closing (and opening, where they nest) matter; an
        // unnested one closes back to code. Entered from code, a block is always at depth one.
        for (size_t k = 0; k < blocks.size(); ++k) {
            PlainKeys inside;
            if (nested) {
                // Where blocks nest, a closing may only lower the depth, which the splitter does
                // not track. Plain keys, unlike moves, leave such a line to the scanner.
                inside.add(blockCloses[k], caseInsensitive);
                inside.add(blockOpens[k], caseInsensitive);
            } else {
                // codePlain is still empty here. The rule keeps its address, and the splitter
                // reads it only once text is scanned.
                inside.addMove(blockCloses[k], caseInsensitive, false, &codePlain);
            }
            blockPlains.push_back(inside.plain(LexicalScan::KindComment, BlockRuleId(k)));
        }
        PlainKeys code;
        // The first bracket is part of the key, since the prefix alone does not open a long
        // comment. With a prefix of "--" the key "--[" finds both --[[ and --[==[. It goes ahead
        // of the line comments because "--" may be one of them.
        if (!longComment.empty())
            code.add(longComment + "[", false, true);
        // blockPlains has to be complete by now: another push_back could move its elements and
        // leave the addresses taken here dangling.
        for (size_t k = 0; k < blocks.size(); ++k)
            code.addMove(blockOpens[k], caseInsensitive, true, &blockPlains[k]);
        for (const std::string &m : lineComments)
            code.addLineComment(m, caseInsensitive, place);
        for (const Quote &q : quotes) {
            PlainKeys inside;
            if (q.flags & QuoteLongBracket) {
                // The second byte is either the other bracket or the first '=', so these two pairs
                // find an opening of whatever level, while an index such as a[1] holds no key.
                code.add("[[");
                code.add("[=");
                inside.add("]");
            } else if (q.flags & QuoteHashed) {
                if (!q.open.empty())
                    code.add(q.open + q.close);
                // The last # of an opening stands right before the quote, so this one key finds
                // r#" and r###" alike. Without an opening text a bare quote gets no key from this
                // rule, because ScanLine asks for at least one # there.
                code.add("#" + q.close);
                inside.add(q.close);
            } else {
                code.add(q.open);
                inside.add(q.close);
                if (q.flags & QuoteEscapes)
                    inside.add("\\");
            }
            // A literal that ends with its line changes state at every line end.
            quotePlains.push_back((q.flags & QuoteMultiline) ? inside.plain(LexicalScan::KindNormal) : LexicalScan::Plain());
        }
        // Keyed under the same option as in ScanLine, which ignores the prefixes when it is off.
        if (options.docStringsAsComments) {
            for (const std::string &d : docPrefixes)
                code.add(d);
        }
        for (const CommentPair &pair : lineStart) {
            code.addLineStart(pair.open);
            PlainKeys inside;
            inside.addLineStart(pair.close);
            startPlains.push_back(inside.plain(LexicalScan::KindComment));
        }
        codePlain = code.plain(LexicalScan::KindNormal);
        // Only the code and block rules are built with addMove, so no others need looking at.
        moving = codePlain.moves != 0
            || std::any_of(blockPlains.begin(), blockPlains.end(), [](const LexicalScan::Plain &r) { return r.moves != 0; });
        // The level is not known here, so a single ] sends the line to the scanner, which counts
        // the '='.
        PlainKeys closing;
        closing.add("]");
        longCommentPlain = closing.plain(LexicalScan::KindComment);
    }

    // Marks a token's first character. Under case folding both forms are set, because the text is
    // looked up as it stands: REM marks R and r. The mask keeps the index within the 128 entries.
    void mark(const std::string &m)
    {
        if (m.empty())
            return;
        const unsigned char c = static_cast<unsigned char>(m[0]) & 127;
        start[c] = true;
        if (caseInsensitive && c >= 'a' && c <= 'z')
            start[c - 32] = true;
        if (caseInsensitive && c >= 'A' && c <= 'Z')
            start[c + 32] = true;
    }
};

namespace {

// Only Code looks for every kind of token. The others look for their own end (a block also for a
// further opening, where blocks nest), so a quote mark in a comment or a comment opening in a
// literal does nothing.
enum class Mode : quint8 { Code, Block, LongComment, Quote, StartBlock };

// The same four characters the block splitter takes as blanks. The two must agree, or a line would
// be empty on one path and not on the other.
bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v';
}

// ASCII only: the bytes of a UTF-8 letter do not count, nor does the 0 that LineReader gives
// outside a line, so a token at either end of a line has a word boundary there.
bool IsWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

} // namespace

// All that passes from one line to the next. depth, level and delim are set when the state that
// uses them opens and mean nothing in the others.
struct LexicalScanner::State
{
    Mode mode = Mode::Code;
    int index = 0;      // the block pair, quote or line-start block in force
    int depth = 0;      // nesting of block comments
    int level = 0;      // '=' of a long bracket, '#' of a hashed literal
    std::string delim;  // a C++ raw literal's tag
    bool doc = false;   // the literal is documentation counted as comment
    bool continued = false; // a one-line literal ended its line with a backslash
};

namespace {

// One line, read alike as bytes or as UTF-16. Reading outside it, on either side, gives 0, so
// looking ahead near the end and p[i - 1] at i = 0 need no tests of their own.
template <typename Ch>
class LineReader
{
public:
    LineReader(const Ch *p, qsizetype n)
        : m_p(p)
        , m_n(n)
    {
    }
    qsizetype size() const { return m_n; }
    char16_t operator[](qsizetype i) const
    {
        // Made unsigned first: where char is signed, a byte of 0xE9 would otherwise widen to
        // 0xFFE9 and pass for another character.
        return i >= 0 && i < m_n ? char16_t(std::make_unsigned_t<Ch>(m_p[i])) : char16_t(0);
    }
    // Whether the whole of m stands at i; one that would run past the end does not match. An empty
    // m matches at every i from 0 to the end, which a raw literal without a tag and a hashed
    // literal without an opening rely on.
    bool at(qsizetype i, std::string_view m, bool caseInsensitive = false) const
    {
        if (i < 0 || m_n - i < qsizetype(m.size()))
            return false;
        // The first character rules out nearly every position.
        if (!m.empty() && !caseInsensitive && (*this)[i] != char16_t(static_cast<unsigned char>(m[0])))
            return false;
        for (size_t k = 0; k < m.size(); ++k) {
            const char16_t c = (*this)[i + qsizetype(k)];
            const char16_t want = char16_t(static_cast<unsigned char>(m[k]));
            if (c != want && !(caseInsensitive && Lower(c) == Lower(want)))
                return false;
        }
        return true;
    }
    // The first position from i holding a character marked in `start` (ASCII only), or the end.
    qsizetype skipTo(qsizetype i, const LexicalScanner::Compiled &c) const
    {
        const std::array<bool, 128> &start = c.start;
        const Ch *q = m_p + i, *e = m_p + m_n;
#ifdef __SSE2__
        // Sixteen bytes at a time against the few characters that matter.
        if constexpr (sizeof(Ch) == 1) {
            if (c.startCount > 0) {
                // Loads only while 16 bytes are left, so nothing past the line is read; the loop
                // below takes the remainder. In the mask the lowest bit set is the earliest byte.
                for (; e - q >= 16; q += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
                    __m128i hit = _mm_setzero_si128();
                    for (int k = 0; k < c.startCount; ++k)
                        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(c.startList[size_t(k)])));
                    if (const int mask = _mm_movemask_epi8(hit))
                        return q - m_p + __builtin_ctz(unsigned(mask));
                }
            }
        }
#endif
        while (q < e) {
            const auto u = std::make_unsigned_t<Ch>(*q);
            if (u < 128 && start[u])
                break;
            ++q;
        }
        return q - m_p;
    }
    // The first position from i holding a or b (either may be 0 for none), or the line's end.
    qsizetype find(qsizetype i, char16_t a, char16_t b) const
    {
        if constexpr (sizeof(Ch) == 1) {
            // memchr looks for one byte only, so this way is open when b is unset. The test of i
            // keeps the length from reaching 0 or below.
            if (b == 0 && a < 128 && i < m_n) {
                const void *hit = std::memchr(m_p + i, int(a), size_t(m_n - i));
                return hit ? static_cast<const Ch *>(hit) - m_p : m_n;
            }
        }
        for (; i < m_n; ++i) {
            const char16_t c = char16_t(std::make_unsigned_t<Ch>(m_p[i]));
            if (c == a || (b != 0 && c == b))
                return i;
        }
        return m_n;
    }
    // The number of c in a row from i.
    int run(qsizetype i, char16_t c) const
    {
        int k = 0;
        while (i + k < m_n && (*this)[i + k] == c)
            ++k;
        return k;
    }

private:
    const Ch *m_p;
    qsizetype m_n;
};

using Compiled = LexicalScanner::Compiled;

// Walks the line with s.mode choosing what may begin or end at i, and forms the kind from two
// flags: code alone is normal, comment alone comment, both mixed. The text must be a whole line
// without its end, because the state left in s is where the next line starts.
template <typename Ch>
TqzLineKind ScanLine(const Compiled &c, LexicalScanner::State &s, const Ch *text, qsizetype n)
{
    const LineReader<Ch> p(text, n);
    qsizetype first = 0;
    while (first < n && IsBlank(p[first]))
        ++first;
    const bool blankLine = first == n;
    // Cleared for each line, so a literal carried over by a backslash ends with this line unless
    // another backslash carries it on. Blank lines are walked as well for that reason.
    s.continued = false;

    if (s.mode == Mode::StartBlock) {
        // The closing counts at column 0 and as a whole word: =cut ends the block, =cuts does not.
        // Its own line is still comment, and code begins on the next.
        if (p.at(0, c.lineStart[size_t(s.index)].close) && !IsWordChar(p[qsizetype(std::strlen(c.lineStart[size_t(s.index)].close))]))
            s.mode = Mode::Code;
        return blankLine ? lkEmpty : lkComment;
    }
    if (s.mode == Mode::Code && !blankLine) {
        // Openings are looked for at column 0, not at the first non-blank, and take the whole line
        // as comment whatever follows them.
        for (size_t k = 0; k < c.lineStart.size(); ++k) {
            const std::string_view open = c.lineStart[k].open;
            const char16_t next = p[qsizetype(open.size())];
            // "=" alone opens with any word (POD's =pod, =head1, =item ...); a whole word otherwise.
            const bool word = open.size() == 1 ? ((next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z'))
                                               : !IsWordChar(next);
            if (p.at(0, open) && word) {
                s.mode = Mode::StartBlock;
                s.index = int(k);
                return lkComment;
            }
        }
    }

    bool code = false;
    bool comment = false;
    // Set from a doc prefix until the next token: a literal that follows is documentation. Blanks
    // between the two keep it set.
    bool pendingDoc = false;
    qsizetype i = 0;
    // True when a long bracket ([, any '=', [) starts at j: its level in `level`, its length in `length`.
    const auto longBracket = [&](qsizetype j, char16_t bracket, int &level, qsizetype &length) {
        if (p[j] != bracket)
            return false;
        // For [==[ the level is 2, the second bracket must be at j + 3 and the length comes to 4.
        // When there is no second bracket, `level` has been overwritten but `length` has not.
        level = p.run(j + 1, u'=');
        if (p[j + 1 + level] != bracket)
            return false;
        length = 2 + level;
        return true;
    };
    const auto closesLong = [&](qsizetype j, int level) {
        // The ] must follow exactly `level` signs, so neither a shorter nor a longer run closes:
        // at level 1, ]=] does and ]==] does not.
        return p[j] == u']' && p.run(j + 1, u'=') >= level && p[j + 1 + level] == u']';
    };
    // Sets the line's flag at once, so a literal opened by the last character of a line still
    // counts. Documentation counts as comment only under docStringsAsComments and is code
    // otherwise.
    const auto startLiteral = [&](int index, bool docFirst) {
        s.mode = Mode::Quote;
        s.index = index;
        s.doc = c.options.docStringsAsComments && docFirst;
        (s.doc ? comment : code) = true;
    };
    // Tries the tokens that may start at i in code; the length taken, 0 for none, -1 for a line comment.
    const auto codeToken = [&](qsizetype i) -> qsizetype {
        int level = 0;
        qsizetype length = 0;
        // The order below settles which token wins where several start at i: the long comment,
        // then block comments, then line comments, then literals. A line comment tried earlier
        // would swallow an opening that begins with the same characters.
        if (!c.longComment.empty() && p.at(i, c.longComment)
            && longBracket(i + qsizetype(c.longComment.size()), u'[', level, length)) {
            s.mode = Mode::LongComment;
            s.level = level;
            comment = true;
            return qsizetype(c.longComment.size()) + length;
        }
        for (size_t k = 0; k < c.blocks.size(); ++k) {
            const std::string_view open = c.blockOpens[k];
            if (p.at(i, open, c.caseInsensitive)) {
                s.mode = Mode::Block;
                s.index = int(k);
                // Depth one is also what the splitter assumes on entering a block by itself.
                s.depth = 1;
                comment = true;
                return qsizetype(open.size());
            }
        }
        for (const std::string &m : c.lineComments) {
            if (!p.at(i, m, c.caseInsensitive))
                continue;
            const char16_t before = p[i - 1];
            bool placed = true;
            // With WordStart, a #b holds a comment and a#b does not; i == 0 is tested apart
            // because p[-1] is 0, which is no blank. LineStart allows indentation, as it compares
            // with the first non-blank.
            switch (c.place) {
            case LineCommentPlace::Anywhere: break;
            case LineCommentPlace::WordStart:
                placed = i == 0 || IsBlank(before) || before == u';' || before == u'&' || before == u'|'
                    || before == u'(' || before == u')';
                break;
            case LineCommentPlace::NotAfterDollar: placed = before != u'$'; break;
            case LineCommentPlace::LineStart: placed = i == first; break;
            }
            // A marker that is a word (REM) is one only when a word ends with it.
            if (placed && IsWordChar(char16_t(m.back())) && IsWordChar(p[i + qsizetype(m.size())]))
                placed = false;
            if (placed) {
                comment = true;
                return -1;
            }
        }
        // A doc prefix taken just before does not count as something in front of the literal.
        const bool firstOnLine = i == first || pendingDoc;
        for (size_t k = 0; k < c.quotes.size(); ++k) {
            const Compiled::Quote &q = c.quotes[k];
            // These literals cannot start inside a word: in bar"x" the r belongs to the name, so
            // an r" literal is passed over here and the quote is met by itself later.
            if ((q.flags & (QuoteAfterWordStart | QuoteCppRaw | QuoteHashed)) && IsWordChar(p[i - 1])) {
                // C++'s encoding prefixes may stand before R: u8R"(...)", LR"(...)".
                const bool prefix = (q.flags & QuoteCppRaw)
                    && (((p[i - 1] == u'u' || p[i - 1] == u'U' || p[i - 1] == u'L') && !IsWordChar(p[i - 2]))
                        || (p[i - 1] == u'8' && p[i - 2] == u'u' && !IsWordChar(p[i - 3])));
                if (!prefix)
                    continue;
            }
            if (q.flags & QuoteLongBracket) {
                if (!longBracket(i, u'[', level, length))
                    continue;
                startLiteral(int(k), false);
                s.level = level;
                return length;
            }
            if (!p.at(i, q.open))
                continue;
            qsizetype j = i + qsizetype(q.open.size());
            if (q.flags & QuoteHashed) {
                // For r##" there are 2 hashes, the quote must stand right after them, and the
                // length taken is 4. With an empty opening and no # this is an ordinary quote,
                // left to the other rules.
                const int hashes = p.run(j, u'#');
                if ((q.open.empty() && hashes == 0) || !p.at(j + hashes, q.close))
                    continue;
                startLiteral(int(k), false);
                s.level = hashes;
                return j + hashes + qsizetype(q.close.size()) - i;
            }
            if (q.flags & QuoteCppRaw) {
                qsizetype e = j;
                // A tag may have up to 16 characters. The loop can step to a 17th, which the test
                // below then refuses, as it does when a quote, backslash, blank, ) or the line's
                // end comes before the parenthesis. R"ab( takes 5 characters and leaves "ab" in
                // s.delim.
                while (e < n && e - j <= 16 && p[e] != u'(' && p[e] != u'"' && p[e] != u'\\' && !IsBlank(p[e]) && p[e] != u')')
                    ++e;
                if (p[e] != u'(' || e - j > 16)
                    continue;
                startLiteral(int(k), false);
                s.delim.clear();
                for (qsizetype d = j; d < e; ++d)
                    s.delim.push_back(char(p[d]));
                return e + 1 - i;
            }
            if (q.flags & QuoteShortChar) {
                // Tells a character literal from a lone apostrophe: 'a' has its closing right
                // after one character, the 'a of &'a str has not. A backslash is enough by itself.
                // From 0x80 up the character may be one UTF-16 unit or up to four bytes of UTF-8,
                // so the closing is looked for one to four places on.
                const char16_t x = p[j];
                bool literal = false;
                if (x == u'\\')
                    literal = true;
                else if (x >= 0x80)
                    literal = p[j + 1] == u'\'' || p[j + 2] == u'\'' || p[j + 3] == u'\'' || p[j + 4] == u'\'';
                else
                    literal = x != 0 && x != u'\'' && p[j + 1] == u'\'';
                if (!literal)
                    continue;
            }
            // Without a prefix, documentation takes a three-character multi-line opening, first on
            // its line, in a language with statementDocs. After a prefix, a literal that gets this
            // far is documentation whatever its quotes are.
            const bool doc = q.open.size() == 3 && (q.flags & QuoteMultiline)
                && ((c.statementDocs && firstOnLine) || pendingDoc);
            startLiteral(int(k), doc || (pendingDoc && firstOnLine));
            return qsizetype(q.open.size());
        }
        if (c.options.docStringsAsComments && i == first) {
            for (const std::string &d : c.docPrefixes) {
                // A prefix that ends its line is not taken: p gives 0 there, which is no blank.
                if (p.at(i, d) && IsBlank(p[i + qsizetype(d.size())])) {
                    pendingDoc = true;
                    return qsizetype(d.size());
                }
            }
        }
        return 0;
    };

    while (i < n) {
        switch (s.mode) {
        case Mode::Code: {
            // Once the line holds code, only what may start a comment or literal matters.
            if (code && !pendingDoc) {
                i = p.skipTo(i, c);
                if (i == n)
                    continue;
            }
            const char16_t ch = p[i];
            if (IsBlank(ch)) {
                ++i;
                continue;
            }
            if (ch < 128 && c.start[ch]) {
                // codeToken may set pendingDoc itself. The earlier value tells a prefix taken just
                // now, which must go on waiting, from one that this token uses up.
                const bool wasPending = pendingDoc;
                const qsizetype taken = codeToken(i);
                if (taken < 0) {
                    i = n;
                    continue;
                }
                if (taken > 0) {
                    // A prefix followed by, say, a block comment introduced no literal, so it
                    // counts as code.
                    if (wasPending && s.mode != Mode::Quote)
                        code = true;
                    if (wasPending)
                        pendingDoc = false;
                    i += taken;
                    continue;
                }
            }
            // A character that opens nothing ends the wait for a literal, and the line holds code.
            if (pendingDoc)
                pendingDoc = false;
            code = true;
            ++i;
            continue;
        }
        case Mode::Block: {
            // Set on each line the block reaches, so one that holds no token of it is comment too.
            comment = true;
            const std::string_view open = c.blockOpens[size_t(s.index)], close = c.blockCloses[size_t(s.index)];
            const bool folded = c.caseInsensitive;
            for (; i < n; ++i) {
                // Straight to the next character that may open or close the block.
                if (!folded) {
                    // Where case is folded the loop tries every position instead, because find
                    // compares characters exactly.
                    i = p.find(i, char16_t(static_cast<unsigned char>(close[0])),
                               c.nested ? char16_t(static_cast<unsigned char>(open[0])) : char16_t(0));
                    if (i >= n)
                        break;
                }
                if (c.nested && p.at(i, open, c.caseInsensitive)) {
                    // In (* a (* b *) c *) the depth goes 1, 2, 1, 0, and only the last closing
                    // returns to code. The step is one short of the opening's length because the
                    // loop adds one.
                    ++s.depth;
                    i += qsizetype(open.size()) - 1;
                } else if (p.at(i, close, c.caseInsensitive)) {
                    i += qsizetype(close.size());
                    if (--s.depth == 0) {
                        s.mode = Mode::Code;
                        break;
                    }
                    // An outer block is still open: undoes the loop's increment, so the scan goes
                    // on right after this closing.
                    --i;
                }
            }
            continue;
        }
        case Mode::LongComment:
            comment = true;
            for (; i < n; ++i) {
                // A comment opened by --[==[ ends at ]==] alone; ]] within it is text.
                if (closesLong(i, s.level) && p.run(i + 1, u'=') == s.level) {
                    i += 2 + s.level;
                    s.mode = Mode::Code;
                    break;
                }
            }
            continue;
        case Mode::Quote: {
            const Compiled::Quote &q = c.quotes[size_t(s.index)];
            (s.doc ? comment : code) = true;
            for (; i < n; ++i) {
                const char16_t ch = p[i];
                if (q.flags & QuoteLongBracket) {
                    if (closesLong(i, s.level) && p.run(i + 1, u'=') == s.level) {
                        i += 2 + s.level;
                        s.mode = Mode::Code;
                        break;
                    }
                    continue;
                }
                if (q.flags & QuoteCppRaw) {
                    // The closing is ) with the opening's tag and a quote, 2 characters more than
                    // the tag. A )" inside a tagged literal is text.
                    if (ch == u')' && p.at(i + 1, s.delim) && p[i + 1 + qsizetype(s.delim.size())] == u'"') {
                        i += 2 + qsizetype(s.delim.size());
                        s.mode = Mode::Code;
                        break;
                    }
                    continue;
                }
                if (q.flags & QuoteHashed) {
                    // More hashes than the opening had still close the literal, but only s.level
                    // of them are taken: after r#"a"## one # is left to be read as code.
                    if (p.at(i, q.close) && p.run(i + qsizetype(q.close.size()), u'#') >= s.level) {
                        i += qsizetype(q.close.size()) + s.level;
                        s.mode = Mode::Code;
                        break;
                    }
                    continue;
                }
                if ((q.flags & QuoteEscapes) && ch == u'\\') {
                    // The backslash and the character after it are passed together, so an escaped
                    // quote closes nothing. With no character after it the line itself is
                    // continued, which keeps a one-line literal open below; i then ends at n + 1,
                    // and the outer loop stops there as well.
                    if (i + 1 >= n)
                        s.continued = true;
                    ++i;
                    continue;
                }
                if (p.at(i, q.close)) {
                    const qsizetype cl = qsizetype(q.close.size());
                    // In 'it''s' the two quotes in the middle stand for one, and the literal goes
                    // on. Both are stepped over, the last character by the loop's increment.
                    if ((q.flags & QuoteDoubled) && p.at(i + cl, q.close)) {
                        i += 2 * cl - 1;
                        continue;
                    }
                    i += cl;
                    s.mode = Mode::Code;
                    break;
                }
            }
            // The flag belongs to the literal just closed; left set, it would mark the rule of a
            // later state.
            if (s.mode == Mode::Code)
                s.doc = false;
            continue;
        }
        case Mode::StartBlock:
            i = n;
            continue;
        }
    }
    // An unclosed one-line literal ends with its line, so a stray quote cannot turn the lines
    // below into literal text.
    if (s.mode == Mode::Quote && !(c.quotes[size_t(s.index)].flags & QuoteMultiline) && !s.continued) {
        s.mode = Mode::Code;
        s.doc = false;
    }
    // Blank lines are empty inside comments and literals too, as in the splitter's rules.
    if (blankLine)
        return lkEmpty;
    if (code && comment)
        return lkMixed;
    // Neither flag is set when a line holds a doc prefix and then only blanks; it is normal.
    return comment ? lkComment : lkNormal;
}

// The keys of the state a line starts in.
LexicalScan::Plain PlainRuleOf(const Compiled &c, const LexicalScanner::State &s)
{
    // The splitter takes rules with the same id for one rule and reuses its patterns, so states
    // with different keys or kinds need different ids. Code has 0, blocks start at 0x100, the long
    // comment has 0x200, line-start blocks start at 0x300, literals at 0x10000 and raw literals at
    // 0x20000.
    LexicalScan::Plain rule;
    const auto index = std::uint32_t(s.index);
    switch (s.mode) {
    case Mode::Code: return c.codePlain;
    case Mode::Block: return c.blockPlains[index];
    case Mode::LongComment:
        rule = c.longCommentPlain;
        rule.id = 0x200;
        return rule;
    case Mode::StartBlock:
        rule = c.startPlains[index];
        rule.id = 0x300 + index;
        return rule;
    case Mode::Quote: break;
    }
    if (c.quotes[index].flags & QuoteCppRaw) {
        // Its end is ")tag\"": the keys depend on the tag.
        const char after = s.delim.empty() ? '"' : s.delim[0];
        PlainKeys inside;
        // A key holds two bytes at most, so it is ) with the tag's first byte, or with the quote
        // when there is no tag. The scanner compares the whole tag on lines that hold the pair.
        // Tags that begin alike have the same keys and may share an id.
        inside.add(std::string(")") + after);
        rule = inside.plain(LexicalScan::KindNormal);
        rule.id = 0x20000 + 2 * std::uint32_t(static_cast<unsigned char>(after));
    } else {
        rule = c.quotePlains[index];
        // Doubling leaves the lowest bit for documentation: the literal at index 3 has 0x10006, or
        // 0x10007 when it counts as comment.
        rule.id = 0x10000 + 2 * index;
    }
    if (s.doc) {
        rule.plain = LexicalScan::KindComment;
        rule.id += 1;
    }
    return rule;
}

// The table's rows are compiled once per option set; a row from elsewhere (a test's) each time.
std::shared_ptr<const Compiled> CompiledOf(const LanguageDefinition &language, LexicalOptions options)
{
    // Made on the first call, for the whole table and both settings of the option. The language
    // lets one thread initialize it while others wait, and it is only read afterwards.
    static const std::array<std::vector<std::shared_ptr<const Compiled>>, 2> compiled = [] {
        std::array<std::vector<std::shared_ptr<const Compiled>>, 2> sets;
        for (int docs = 0; docs < 2; ++docs) {
            for (const LanguageDefinition &row : LanguageDefinitions())
                sets[size_t(docs)].push_back(std::make_shared<const Compiled>(row, LexicalOptions{docs == 1}));
        }
        return sets;
    }();
    const std::vector<LanguageDefinition> &table = LanguageDefinitions();
    // The row's address gives its index, so callers should pass the table's own row: a copy of it
    // is compiled anew on each call.
    if (&language >= table.data() && &language < table.data() + table.size())
        return compiled[options.docStringsAsComments ? 1 : 0][size_t(&language - table.data())];
    return std::make_shared<const Compiled>(language, options);
}

} // namespace

LexicalScanner::LexicalScanner(const LanguageDefinition &language, LexicalOptions options)
    : m_compiled(CompiledOf(language, options))
    , m_state(std::make_unique<State>())
{
}

// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it.
LexicalScanner::~LexicalScanner() = default;

// Continues from where the last line ended, so a text's lines are passed in order, with reset()
// before another text.
TqzLineKind LexicalScanner::line(const char *text, qsizetype length)
{
    return ScanLine(*m_compiled, *m_state, text, length);
}

TqzLineKind LexicalScanner::line(const char16_t *text, qsizetype length)
{
    return ScanLine(*m_compiled, *m_state, text, length);
}

void LexicalScanner::reset()
{
    *m_state = State();
}

namespace {

// Kinds index the array directly. LexicalBlockSink looks for a member named byKind and gives it
// straight to the splitter, which then counts without handing lines on one by one.
struct LexicalCount
{
    std::int64_t byKind[LexicalScan::KindSlots] = {};
    void endLine(TqzLineKind kind) { ++byKind[kind]; }
    TqzLineCounts counts() const
    {
        TqzLineCounts c;
        c.emptyLines = byKind[lkEmpty];
        c.commentLines = byKind[lkComment];
        c.mixedLines = byKind[lkMixed];
        c.normalLines = byKind[lkNormal];
        c.totalLines = c.emptyLines + c.commentLines + c.mixedLines + c.normalLines;
        return c;
    }
};

// Having no byKind, it receives the splitter's lines through drain, in their order.
struct LexicalRecord
{
    QList<TqzLineKind> kinds;
    void endLine(TqzLineKind kind) { kinds.append(kind); }
};

// A line that comes in pieces is put together first, so the scanner always sees whole lines and
// its counts cannot depend on where the text was cut.
template <class Lines>
class LexicalSink
{
public:
    LexicalSink(const LanguageDefinition &language, LexicalOptions options, Lines &lines)
        : m_compiled(CompiledOf(language, options))
        , m_lines(lines)
    {
    }
    // Nothing depends on the encoding: text8 and text16 already tell the two widths apart, each
    // with its own buffer.
    void beginText(TextEncoding) {}
    void text8(const char *text, qsizetype length, bool lineEnds) { piece(m_line8, text, length, lineEnds); }
    void text16(const char16_t *text, qsizetype length, bool lineEnds) { piece(m_line16, text, length, lineEnds); }

protected:
    template <typename Ch>
    TqzLineKind scan(const Ch *text, qsizetype length)
    {
        return ScanLine(*m_compiled, m_state, text, length);
    }
    template <class String, typename Ch>
    void piece(String &line, const Ch *text, qsizetype length, bool lineEnds)
    {
        // A line that comes whole is scanned where it lies, without a copy.
        if (lineEnds && line.empty()) {
            m_lines.endLine(scan(text, length));
            return;
        }
        line.append(text, size_t(length));
        if (lineEnds) {
            m_lines.endLine(scan(line.data(), qsizetype(line.size())));
            line.clear();
        }
    }

    std::shared_ptr<const Compiled> m_compiled;
    LexicalScanner::State m_state;
    Lines &m_lines;
    std::string m_line8;
    std::u16string m_line16;
};

// Splits 8-bit text itself: plain lines are settled by a block splitter, the others handed whole
// to the scalar scanner. A line cut by the end of a chunk is put together and scanned here.
template <class Lines>
class LexicalBlockSink : public LexicalSink<Lines>
{
    using Base = LexicalSink<Lines>;

public:
    LexicalBlockSink(const LanguageDefinition &language, LexicalOptions options, LexicalScan::SplitFunction split,
                     Lines &lines)
        : Base(language, options, lines)
        , m_split(split)
    {
        m_scanner.line = &scanLine;
        m_scanner.owner = this;
        // Code is also the state a new m_state begins in, so scanner and splitter start in step.
        m_split8.plain = this->m_compiled->codePlain;
        m_split8.moving = this->m_compiled->moving;
        if constexpr (requires { lines.byKind; }) {
            m_output.byKind = lines.byKind;
        } else {
            m_kinds.drain = &drain;
            m_kinds.owner = this;
            m_output.kinds = &m_kinds;
        }
    }
    // m_scanner and m_kinds hold this object's address; a copy's splitter would call back into the
    // original.
    LexicalBlockSink(const LexicalBlockSink &) = delete;
    LexicalBlockSink &operator=(const LexicalBlockSink &) = delete;

    // Takes one chunk and leaves in `st` what the next needs. What the last chunk left comes
    // first, an LF after its CR or the rest of an open line, because m_split must begin at a line
    // start. A line still open at e is kept in m_line8.
    void split8(const char *p, const char *e, TextSplitState &st)
    {
        if (st.stopped)
            return;
        if (st.skipLf) {
            // An empty chunk does not answer whether an LF follows, so skipLf stays set.
            if (p == e)
                return;
            st.skipLf = false;
            if (*p == '\n')
                ++p;
        }
        if (st.inLine) {
            const char *q = TextSplitting::FindTerminator(p, e);
            this->m_line8.append(p, size_t(q - p));
            // The line fills the whole chunk and is still open, so inLine stays set for the next.
            if (q == e)
                return;
            st.inLine = false;
            this->m_lines.endLine(this->scan(this->m_line8.data(), qsizetype(this->m_line8.size())));
            this->m_line8.clear();
            // This line went past the splitter, so its rule is set from the state the scan ended
            // in.
            m_split8.plain = PlainRuleOf(*this->m_compiled, this->m_state);
            p = q + 1;
            if (*q == '\0') {
                st.stopped = true;
                return;
            }
            if (*q == '\r') {
                // Whether an LF belongs to this CR shows only in the next chunk.
                if (p == e) {
                    st.skipLf = true;
                    return;
                }
                if (*p == '\n')
                    ++p;
            }
        }
        // m_split8 lives on between chunks and the splitter only ever sets these two, so they are
        // cleared before each call.
        m_split8.skipLf = false;
        m_split8.stopped = false;
        const char *open = m_split(m_scanner, m_split8, p, e, m_output);
        // The splitter may have moved since it last called the scanner. For a line left open it
        // gives the rule the line began in, so the state is right for scanning that line from its
        // start.
        enter(m_split8.plain.id);
        st.skipLf = m_split8.skipLf;
        st.stopped = m_split8.stopped;
        if (open < e) {
            this->m_line8.assign(open, size_t(e - open));
            st.inLine = true;
        }
    }
    // The text's last line, open at its end, is closed here.
    void text8(const char *text, qsizetype length, bool lineEnds)
    {
        Base::text8(text, length, lineEnds);
        m_split8.plain = PlainRuleOf(*this->m_compiled, this->m_state);
    }

private:
    static LexicalScan::Kind scanLine(void *owner, const char *p, std::int64_t n, LexicalScan::Plain &next)
    {
        auto &self = *static_cast<LexicalBlockSink *>(owner);
        // `next` still names the rule this line begins in, which the splitter may have reached
        // without a call here.
        self.enter(next.id);
        const TqzLineKind kind = self.scan(p, qsizetype(n));
        // Most such lines leave the scanner in code, where they found it.
        if (self.m_state.mode != Mode::Code || next.id != 0)
            next = PlainRuleOf(*self.m_compiled, self.m_state);
        return LexicalScan::Kind(kind);
    }
    // The splitter moves between code and unnested block comments by itself: the scanner
    // follows it into the state whose rule it has reached.
    void enter(std::uint32_t id)
    {
        // Acts only where id and state disagree. A nested block already at depth 3 has the id of
        // its pair and keeps its depth. Ids of other states change nothing, because the splitter
        // cannot move into those by itself.
        LexicalScanner::State &s = this->m_state;
        if (id == 0 && s.mode != Mode::Code) {
            s.mode = Mode::Code;
            s.doc = false;
        } else if (id >= BlockRuleIds && id < BlockRuleIds + this->m_compiled->blocks.size()
                   && (s.mode != Mode::Block || BlockRuleId(size_t(s.index)) != id)) {
            s.mode = Mode::Block;
            s.index = int(id - BlockRuleIds);
            s.depth = 1;
        }
    }
    static void drain(void *owner, const std::uint8_t *kinds, int count)
    {
        Lines &lines = static_cast<LexicalBlockSink *>(owner)->m_lines;
        for (int i = 0; i < count; ++i)
            lines.endLine(TqzLineKind(kinds[i]));
    }

    LexicalScan::SplitFunction m_split;
    LexicalScan::Scanner m_scanner;
    LexicalScan::State m_split8;
    LexicalScan::KindOut m_kinds;
    LexicalScan::Output m_output;
};

// The block splitter of a path; null for the scalar one. A path this build or processor lacks
// falls back to the fastest below it.
LexicalScan::SplitFunction LexicalSplitOf(ScanPath path)
{
#ifdef VNTO_SCAN_X86
    static const QList<ScanPath> available = AvailableScanPaths();
    ScanPath taken = ScanPath::Scalar;
    // Keeps the last listed path that is not above the one asked for, so it relies on the list
    // rising.
    for (const ScanPath a : available) {
        if (a <= path)
            taken = a;
    }
    switch (taken) {
    case ScanPath::Sse2: return &LexicalScan::SplitSse2;
    case ScanPath::Avx2: return &LexicalScan::SplitAvx2;
#ifdef VNTO_SCAN_AVX512
    case ScanPath::Avx512: return &LexicalScan::SplitAvx512;
#endif
    default: break;
    }
#else
    Q_UNUSED(path);
#endif
    return nullptr;
}

// Chooses the sink once for the whole text and returns what feed returns. The two sinks are
// separate types, so feed has to accept either.
template <class Lines, class Feed>
bool ScanLexically(const LanguageDefinition &language, LexicalOptions options, ScanPath path, Lines &lines, Feed feed)
{
    if (const LexicalScan::SplitFunction split = LexicalSplitOf(path)) {
        LexicalBlockSink<Lines> sink(language, options, split, lines);
        return feed(sink);
    }
    LexicalSink<Lines> sink(language, options, lines);
    return feed(sink);
}

} // namespace

// When the feed fails, the lines counted so far are dropped and default counts returned, so a part
// is not mistaken for the whole.
TqzLineCounts CountTextLexically(const LanguageDefinition &language, QByteArrayView text, LexicalOptions options,
                                 qsizetype chunkSize, ScanPath path)
{
    LexicalCount lines;
    if (!ScanLexically(language, options, path, lines, [&](auto &sink) { return ScanTextBytesWith(text, sink, chunkSize); }))
        return {};
    return lines.counts();
}

// One kind for each line, in the text's order; an empty list when the feed fails.
QList<TqzLineKind> ClassifyTextLexically(const LanguageDefinition &language, QByteArrayView text,
                                         LexicalOptions options, qsizetype chunkSize, ScanPath path)
{
    LexicalRecord lines;
    if (!ScanLexically(language, options, path, lines, [&](auto &sink) { return ScanTextBytesWith(text, sink, chunkSize); }))
        return {};
    return lines.kinds;
}

// Counts the text CountTextLexically would count from memory, on the fastest path and with `stop`
// handed to the reader. A scan that returns false gives default counts, not those of the part
// already read.
TqzLineCounts CountFileLexically(const LanguageDefinition &language, const QString &path, LexicalOptions options,
                                 const std::atomic<bool> *stop)
{
    LexicalCount lines;
    if (!ScanLexically(language, options, FastestScanPath(), lines, [&](auto &sink) {
            StoppableReader reader(path, stop);
            return ScanTextChunks(reader, sink);
        }))
        return {};
    return lines.counts();
}
