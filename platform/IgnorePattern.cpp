/*
 * Turns the lines of an ignore file into patterns, then tests paths against them without parsing
 * again. parse() trims a line, strips its markers and picks the cheapest form that fits: a plain
 * comparison, a comparison of the ending, or tokens built by compile() and compileBracket().
 * matches() relies on that choice and on the literal start measured in parse(), because the tokens
 * of a pattern with a slash begin after it. A pattern that cannot be compiled is kept with its
 * fault, so it matches nothing and fault() can tell why.
 */
#include "IgnorePattern.h"

#include <algorithm>
#include <cstring>

namespace {

using Byte = unsigned char;

// These tests take an unsigned byte and know ASCII alone, so the result does not hang on the
// locale and bytes from 0x80 up belong to no class.
bool IsUpper(Byte c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(Byte c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(Byte c) { return c >= '0' && c <= '9'; }
Byte ToLower(Byte c) { return IsUpper(c) ? Byte(c + 32) : c; }
Byte ToUpper(Byte c) { return IsLower(c) ? Byte(c - 32) : c; }
// sane_ctype's GIT_GLOB_SPECIAL.
bool IsGlobSpecial(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// Folding touches ASCII letters only; the bytes of a multi-byte character must be equal even with
// `fold`.
bool SameBytes(std::string_view a, std::string_view b, bool fold)
{
    if (a.size() != b.size())
        return false;
    if (!fold)
        return a == b;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ToLower(Byte(a[i])) != ToLower(Byte(b[i])))
            return false;
    }
    return true;
}

// The character classes dowild knows inside brackets, over ASCII as git's ctype has them; `c` is
// the text's byte, already lowered under WM_CASEFOLD.
enum class ClassResult { Unknown, In, Out };
// Unknown is kept apart from Out so that compileBracket can refuse a misspelled name. Only "upper"
// needs `fold`: the byte arrives lowered, so 'Q' comes in as 'q' and would otherwise never count
// as upper case.
ClassResult InClass(std::string_view name, Byte c, bool fold)
{
    const bool alpha = IsUpper(c) || IsLower(c);
    bool in;
    if (name == "alnum") in = alpha || IsDigit(c);
    else if (name == "alpha") in = alpha;
    else if (name == "blank") in = c == ' ' || c == '\t';
    else if (name == "cntrl") in = c < 0x20 || c == 0x7f;
    else if (name == "digit") in = IsDigit(c);
    else if (name == "graph") in = c > 0x20 && c < 0x7f;
    else if (name == "lower") in = IsLower(c);
    else if (name == "print") in = c >= 0x20 && c < 0x7f;
    else if (name == "punct") in = c > 0x20 && c < 0x7f && !alpha && !IsDigit(c);
    else if (name == "space") in = c == ' ' || (c >= '\t' && c <= '\r');
    else if (name == "upper") in = IsUpper(c) || (fold && IsLower(c));
    else if (name == "xdigit") in = IsDigit(c) || (ToLower(c) >= 'a' && ToLower(c) <= 'f');
    else return ClassResult::Unknown;
    return in ? ClassResult::In : ClassResult::Out;
}

} // namespace

// `out` is written only on success; a line that is empty once its markers are gone, such as "!" or
// "/", also gives false.
bool IgnorePattern::parse(std::string_view line, IgnorePattern &out)
{
    // trim_trailing_spaces: blanks go unless escaped; after a lone final backslash nothing is trimmed.
    size_t keep = 0;
    // `keep` ends after the last byte that must stay. A backslash takes the next byte with it: for
    // "a\" and two blanks, `keep` becomes 3, so the escaped blank stays and the second one goes.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
            keep = std::min(i + 1, line.size());
        } else if (line[i] != ' ') {
            keep = i + 1;
        }
    }
    line = line.substr(0, keep);
    if (line.empty() || line[0] == '#')
        return false;
    IgnorePattern pattern;
    // parse_path_pattern.
    if (line[0] == '!') {
        pattern.m_negative = true;
        line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
        pattern.m_folderOnly = true;
        line.remove_suffix(1);
    }
    // Looked up after the trailing '/' is gone and before the leading one is: "build/" is still a
    // name pattern, while "/build" is tied to its folder. In another order one of the two would
    // change its meaning.
    pattern.m_nameOnly = line.find('/') == std::string_view::npos;
    // match_pathname drops the leading '/' (and one byte of the literal start with it).
    if (!line.empty() && line[0] == '/')
        line.remove_prefix(1);
    if (line.empty())
        return false;
    pattern.m_text = std::string(line);
    // simple_length.
    pattern.m_prefix = size_t(std::find_if(line.begin(), line.end(), IsGlobSpecial) - line.begin());
    // With no special byte the literal start is the whole text, so no tokens are needed.
    if (pattern.m_prefix == line.size()) {
        pattern.m_kind = Kind::Literal;
    } else if (pattern.m_nameOnly && line[0] == '*' && std::none_of(line.begin() + 1, line.end(), IsGlobSpecial)) {
        pattern.m_kind = Kind::Suffix; // PATTERN_FLAG_ENDSWITH
    } else {
        // match_basename hands the whole pattern to wildmatch; match_pathname what follows the
        // literal start, where a "**" then counts as the pattern's first.
        pattern.compile(pattern.m_nameOnly ? line : line.substr(pattern.m_prefix));
    }
    out = std::move(pattern);
    return true;
}

void IgnorePattern::compile(std::string_view rest)
{
    // Each case moves `i` past what it has read, except on a fault, which ends the loop through
    // its condition.
    for (size_t i = 0; i < rest.size() && m_fault == Fault::None;) {
        const char c = rest[i];
        switch (c) {
        case '\\':
            if (i + 1 == rest.size()) {
                m_fault = Fault::LoneBackslash;
                break;
            }
            // Kept apart from Step::Byte because the two differ under `fold`: accepts() lowers the
            // text's byte but not this one.
            m_tokens.push_back({Step::Exact, Byte(rest[i + 1])});
            i += 2;
            break;
        case '?':
            m_tokens.push_back({Step::Any, 0});
            ++i;
            break;
        case '[':
            if (!compileBracket(rest, i))
                return;
            break;
        case '*': {
            // The whole run of stars is read as one: three or more count like two, and a run of
            // two or more without a slash or an end on both sides is a plain star.
            size_t end = i;
            while (end < rest.size() && rest[end] == '*')
                ++end;
            const bool openBefore = i == 0 || rest[i - 1] == '/';
            const bool openAfter = end == rest.size() || rest[end] == '/'
                                   || (rest[end] == '\\' && end + 1 < rest.size() && rest[end + 1] == '/');
            Step step = Step::Star;
            if (end - i >= 2 && openBefore && openAfter) {
                // "**/" stands for no folder or any folders; "**" at the end or before "\/" for anything.
                step = rest.size() > end && rest[end] == '/' ? Step::FolderStars : Step::StarStar;
                if (step == Step::FolderStars)
                    ++end;
            }
            i = end;
            if (!m_tokens.empty() && m_tokens.back().step == Step::FolderStars
                && (step == Step::FolderStars || step == Step::StarStar)) {
                m_tokens.back().step = step; // "**/**/" is "**/", "**/**" is "**"
                break;
            }
            m_tokens.push_back({step, 0});
            break;
        }
        default:
            m_tokens.push_back({Step::Byte, Byte(c)});
            ++i;
            break;
        }
    }
    if (m_fault != Fault::None) {
        m_tokens.clear();
        m_sets.clear();
    }
}

// dowild's case '[': `i` is at '[' and moves past the closing ']'. The members are compared with
// the text's byte as written; a range also takes the upper case of a lowered letter.
bool IgnorePattern::compileBracket(std::string_view rest, size_t &i)
{
    // Char uses `low`, Range uses `low` to `high`, Class uses `name`, a view into the pattern's
    // text that is needed only until the table below is filled.
    struct Member
    {
        enum { Char, Range, Class } kind;
        Byte low = 0;
        Byte high = 0;
        std::string_view name = {};
    };
    std::vector<Member> members;
    const auto unclosed = [this] {
        m_fault = Fault::UnclosedBracket;
        return false;
    };
    size_t p = i + 1;
    if (p >= rest.size())
        return unclosed();
    const bool negated = rest[p] == '!' || rest[p] == '^';
    if (negated && ++p >= rest.size())
        return unclosed();
    // The last plain member, which may start a range; 0 when there is none. After a range or a
    // class it is 0 again, so in "[a-c-e]" the second '-' is a member itself.
    Byte previous = 0;
    // The body runs before the first test for ']', so a ']' right after the opening is a member:
    // "[]a]" holds ']' and 'a'.
    do {
        if (p >= rest.size())
            return unclosed();
        Byte c = Byte(rest[p]);
        if (c == '\\') {
            if (++p >= rest.size())
                return unclosed();
            c = Byte(rest[p]);
            members.push_back({Member::Char, c});
        } else if (c == '-' && previous && p + 1 < rest.size() && rest[p + 1] != ']') {
            Byte high = Byte(rest[++p]);
            if (high == '\\') {
                if (++p >= rest.size())
                    return unclosed();
                high = Byte(rest[p]);
            }
            members.push_back({Member::Range, previous, high});
            c = 0;
        } else if (c == '[' && p + 1 < rest.size() && rest[p + 1] == ':') {
            const size_t nameStart = p + 2;
            size_t close = nameStart;
            while (close < rest.size() && rest[close] != ']')
                ++close;
            if (close >= rest.size())
                return unclosed();
            // In "[[:a]" the byte before ']' is 'a', not ':', so the members are '[', ':' and 'a'.
            if (close == nameStart || rest[close - 1] != ':') {
                // Not "[:name:]": the '[' is a member of its own and the scan goes on after it.
                members.push_back({Member::Char, '['});
            } else {
                const std::string_view name = rest.substr(nameStart, close - 1 - nameStart);
                // The byte 'a' is only a probe: whether the name is known does not depend on it.
                if (InClass(name, 'a', false) == ClassResult::Unknown) {
                    m_fault = Fault::UnknownClass;
                    m_faultClass = std::string(name);
                    return false;
                }
                members.push_back({Member::Class, 0, 0, name});
                // Stops at the inner ']', which the step at the loop's end then passes; left in
                // place, it would be taken for the closing one.
                p = close;
                c = 0;
            }
        } else {
            members.push_back({Member::Char, c});
        }
        previous = c;
        // At the end of the text the condition below goes round once more, so that the check at
        // the top reports the missing ']'.
        ++p;
    } while (p >= rest.size() || rest[p] != ']');
    i = p + 1;

    // Both tables are filled here because `fold` is known only when a path is tested. With
    // folding, 'A' and 'a' are looked up as the same lowered byte and get the same answer.
    ByteSet set{};
    for (int fold = 0; fold < 2; ++fold) {
        for (int byte = 0; byte < 256; ++byte) {
            const Byte tc = fold ? ToLower(Byte(byte)) : Byte(byte);
            bool matched = false;
            for (const Member &member : members) {
                switch (member.kind) {
                case Member::Char:
                    matched = tc == member.low;
                    break;
                case Member::Range:
                    matched = (tc >= member.low && tc <= member.high)
                              || (fold && IsLower(tc) && ToUpper(tc) >= member.low && ToUpper(tc) <= member.high);
                    break;
                case Member::Class:
                    matched = InClass(member.name, tc, fold) == ClassResult::In;
                    break;
                }
                if (matched)
                    break;
            }
            // A '/' is left out even of a negated set, so "[!a]" cannot step over a folder
            // boundary. Byte 97 sets bit 33 of word 1; accepts() reads it with the same
            // arithmetic.
            if (matched != negated && tc != '/')
                set[size_t(fold)][size_t(byte) / 64] |= std::uint64_t(1) << (byte % 64);
        }
    }
    // The token takes the size before the set is added, which is the index the set is about to
    // get.
    m_tokens.push_back({Step::Set, 0, std::uint32_t(m_sets.size())});
    m_sets.push_back(set);
    return true;
}

bool IgnorePattern::accepts(const Token &token, Byte byte, bool fold) const
{
    switch (token.step) {
    case Step::Byte:
        return fold ? ToLower(token.byte) == ToLower(byte) : token.byte == byte;
    case Step::Exact:
        return token.byte == (fold ? ToLower(byte) : byte);
    case Step::Any:
        return byte != '/';
    case Step::Set:
        return (m_sets[token.set][fold ? 1 : 0][byte / 64] >> (byte % 64)) & 1;
    // matchTokens handles stars itself, before it asks about a byte.
    case Step::Star:
    case Step::StarStar:
    case Step::FolderStars:
        break;
    }
    return false;
}

// dowild without its recursion. A star first takes nothing; when the rest fails, the latest star
// takes one more byte of its name, and once it would have to take a '/', the latest "**" takes one
// more byte ("**/" one more folder). Earlier stars are never revisited: whatever they could take,
// the later star or "**" could take as well, which is what dowild's abort results rely on.
bool IgnorePattern::matchTokens(std::string_view text, bool fold) const
{
    const Byte *t = reinterpret_cast<const Byte *>(text.data());
    const Byte *const te = t + text.size();
    const Token *p = m_tokens.data();
    const Token *const pe = p + m_tokens.size();
    // The resume pointers name the token after the star, the text pointers the first byte the star
    // has not taken. A null resume pointer means there is nothing to go back to.
    const Token *starResume = nullptr;
    const Byte *starText = nullptr;
    const Token *crossResume = nullptr;
    const Byte *crossText = nullptr;
    bool crossFolders = false;
    for (;;) {
        if (p != pe) {
            const Step step = p->step;
            if (step == Step::Star) {
                starResume = ++p;
                starText = t;
                continue;
            }
            if (step == Step::StarStar || step == Step::FolderStars) {
                crossResume = ++p;
                crossText = t;
                crossFolders = step == Step::FolderStars;
                // An earlier star is given up here, as the new "**" can take what it might have
                // taken.
                starResume = nullptr;
                if (p == pe && !crossFolders)
                    return true; // a final "**" takes all that is left
                continue;
            }
            if (t != te && accepts(*p, *t, fold)) {
                ++p;
                ++t;
                continue;
            }
        } else if (t == te) {
            return true;
        }
        // Reached when a byte does not fit, or when tokens or text run out first. For "x*b" on
        // "xabb" the star takes 'a', the first 'b' fits but text is left over, so the star takes
        // that 'b' too and the last one completes the match.
        if (starResume && starText != te && *starText != '/') {
            p = starResume;
            t = ++starText;
            continue;
        }
        starResume = nullptr;
        if (!crossResume || crossText == te)
            return false;
        if (crossFolders) {
            const auto *slash = static_cast<const Byte *>(std::memchr(crossText, '/', size_t(te - crossText)));
            if (!slash)
                return false;
            crossText = slash + 1;
        } else {
            ++crossText;
        }
        p = crossResume;
        t = crossText;
    }
}

bool IgnorePattern::matches(std::string_view relative, std::string_view name, bool isFolder, bool fold) const
{
    if (m_folderOnly && !isFolder)
        return false;
    // Must come before the tokens are used, since those of a faulty pattern do not describe it.
    if (m_fault != Fault::None)
        return false;
    if (m_nameOnly) {
        switch (m_kind) {
        case Kind::Literal:
            return SameBytes(name, m_text, fold);
        // The leading '*' is not compared, hence the 1 on both sides, added to the name so that
        // nothing goes below zero. For "*.o" and "main.o", 7 >= 3 holds and the name is compared
        // from offset 4.
        case Kind::Suffix:
            return name.size() + 1 >= m_text.size()
                   && SameBytes(name.substr(name.size() + 1 - m_text.size()), std::string_view(m_text).substr(1), fold);
        case Kind::Glob:
            return matchTokens(name, fold);
        }
    }
    if (relative.size() < m_prefix || !SameBytes(relative.substr(0, m_prefix), std::string_view(m_text).substr(0, m_prefix), fold))
        return false;
    if (m_kind == Kind::Literal)
        return relative.size() == m_prefix;
    // The text is cut at the same offset at which parse() cut the pattern; the two must stay in
    // step.
    return matchTokens(relative.substr(m_prefix), fold);
}

// The wording continues a sentence, as ParseExclude puts it after the quoted pattern and a colon.
QString IgnorePattern::fault() const
{
    switch (m_fault) {
    case Fault::None:
        break;
    case Fault::LoneBackslash:
        return QStringLiteral("it ends in a lone backslash");
    case Fault::UnclosedBracket:
        return QStringLiteral("a \"[\" has no closing \"]\"");
    case Fault::UnknownClass:
        return QStringLiteral("\"[:%1:]\" is not a character class")
            .arg(QString::fromUtf8(m_faultClass.data(), qsizetype(m_faultClass.size())));
    }
    return {};
}

std::vector<IgnorePattern> ParseIgnorePatterns(std::string_view content)
{
    if (content.starts_with("\xEF\xBB\xBF"))
        content.remove_prefix(3);
    std::vector<IgnorePattern> patterns;
    while (!content.empty()) {
        // Without a final line break `end` is npos; substr then takes the rest and the content is
        // emptied, which ends the loop.
        const size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        IgnorePattern pattern;
        // File order is kept because Decide searches from the back for the last match. Faulty
        // patterns are added too and simply match nothing.
        if (IgnorePattern::parse(line, pattern))
            patterns.push_back(std::move(pattern));
    }
    return patterns;
}
