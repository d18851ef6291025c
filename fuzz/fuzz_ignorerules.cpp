// The ignore patterns on any bytes: lines up to the first empty one are patterns, the rest are
// paths. Nothing may crash or take long (libFuzzer's timeout catches a runaway star, ASan a deep
// recursion), the answers must not change when asked again, and a pattern escaping every byte of a
// plain name must match that name alone. Each pattern is also checked against a plain transcription
// of git 2.39's own matcher (dir.c and wildmatch.c, recursion and all) wherever that one finishes
// within a step budget: with and without core.ignorecase, for files and for folders.
#include "Exceptions.h"
#include "FileSystem.h"
#include "IgnorePattern.h"
#include "IgnoreRules.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <strings.h>

namespace {

// Ends the process at the first broken rule, so anything worth reporting must be printed before
// the call.
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// git's wildmatch.c and the matching half of dir.c, as written there.
namespace git {

using uchar = unsigned char;
// WM_MATCH is 0, so results must be compared and never tested as a bool. WM_ABORT_ALL stops the
// whole search; WM_ABORT_TO_STARSTAR says that a star confined to one path component failed at a
// slash, so only an enclosing star that may cross slashes can go on.
enum { WM_MATCH = 0, WM_NOMATCH = 1, WM_ABORT_ALL = -1, WM_ABORT_TO_STARSTAR = -2 };
// Bits to be combined. WM_PATHNAME keeps '?', brackets and a plain star from matching '/'.
enum { WM_CASEFOLD = 1, WM_PATHNAME = 2 };

// These helpers cover ASCII only and ignore the locale, so case folding leaves the bytes of
// multi-byte UTF-8 characters alone.
bool IsUpper(uchar c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(uchar c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(uchar c) { return c >= '0' && c <= '9'; }
bool IsAlpha(uchar c) { return IsUpper(c) || IsLower(c); }
uchar ToLower(uchar c) { return IsUpper(c) ? uchar(c + 32) : c; }
uchar ToUpper(uchar c) { return IsLower(c) ? uchar(c - 32) : c; }
// The backslash belongs here, so a literal prefix ends before an escape.
bool IsGlobSpecial(uchar c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// The test of name[i] turns a prefix comparison into a full one: "al" agrees with "alpha" for two
// bytes, but name[2] is 'p'. If i is longer than name, strncmp already differs at name's
// terminator and name[i] is not read.
bool CcEq(const uchar *s, int i, const char *name)
{
    return std::strncmp(reinterpret_cast<const char *>(s), name, size_t(i)) == 0 && name[i] == '\0';
}

// Steps left for the current question, shared by all levels of recursion. Compare refills it;
// below zero means that the answer must be discarded.
long budget = 0;

// Walks pattern and text in step and recurses only for stars. Both strings must end in NUL, as the
// ends are found by reading it.
int dowild(const uchar *p, const uchar *text, unsigned flags)
{
    uchar p_ch;
    const uchar *pattern = p;

    for (; (p_ch = *p) != '\0'; text++, p++) {
        int matched, match_slash, negated;
        uchar t_ch, prev_ch;
        // WM_ABORT_ALL makes every enclosing star give up at once instead of trying its next
        // position.
        if (--budget < 0)
            return WM_ABORT_ALL;
        // Only a star can match nothing. Starting an enclosing star later would leave even less
        // text, so the whole search ends.
        if ((t_ch = *text) == '\0' && p_ch != '*')
            return WM_ABORT_ALL;
        if ((flags & WM_CASEFOLD) && IsUpper(t_ch))
            t_ch = ToLower(t_ch);
        if ((flags & WM_CASEFOLD) && IsUpper(p_ch))
            p_ch = ToLower(p_ch);
        switch (p_ch) {
        // The next byte is compared literally, so "\*" matches only a star. A trailing backslash
        // loads the NUL, which cannot equal t_ch because the end of the text was handled above, so
        // p never runs past the terminator.
        case '\\':
            p_ch = *++p;
            [[fallthrough]];
        default:
            if (t_ch != p_ch)
                return WM_NOMATCH;
            continue;
        case '?':
            if ((flags & WM_PATHNAME) && t_ch == '/')
                return WM_NOMATCH;
            continue;
        case '*':
            if (*++p == '*') {
                // The byte before the first star. It lies before pattern when the stars open the
                // string given to this call, and is then only compared by address, not read.
                const uchar *prev_p = p - 2;
                while (*++p == '*') {
                }
                if (!(flags & WM_PATHNAME))
                    match_slash = 1;
                else if ((prev_p < pattern || *prev_p == '/')
                         && (*p == '\0' || *p == '/' || (p[0] == '\\' && p[1] == '/'))) {
                    if (p[0] == '/' && dowild(p + 1, text, flags) == WM_MATCH)
                        return WM_MATCH;
                    match_slash = 1;
                } else {
                    match_slash = 0;
                }
            } else {
                match_slash = flags & WM_PATHNAME ? 0 : 1;
            }
            if (*p == '\0') {
                if (!match_slash) {
                    if (std::strchr(reinterpret_cast<const char *>(text), '/'))
                        return WM_NOMATCH;
                }
                return WM_MATCH;
            } else if (!match_slash && *p == '/') {
                // A plain star before '/' must end at the next slash, so the text jumps there. The
                // break leaves the switch, and the loop's increment then steps over the slash on
                // both sides.
                const char *slash = std::strchr(reinterpret_cast<const char *>(text), '/');
                if (!slash)
                    return WM_NOMATCH;
                text = reinterpret_cast<const uchar *>(slash);
                break;
            }
            // Tries the rest of the pattern at successive text positions, the current one first,
            // so the star may match nothing.
            while (1) {
                if (t_ch == '\0')
                    break;
                if (--budget < 0)
                    return WM_ABORT_ALL;
                // With a literal next, positions that cannot match are skipped without recursion:
                // for "*.h" on "main.h" the text moves straight to offset 4.
                if (!IsGlobSpecial(*p)) {
                    p_ch = *p;
                    if ((flags & WM_CASEFOLD) && IsUpper(p_ch))
                        p_ch = ToLower(p_ch);
                    while ((t_ch = *text) != '\0' && (match_slash || t_ch != '/')) {
                        if ((flags & WM_CASEFOLD) && IsUpper(t_ch))
                            t_ch = ToLower(t_ch);
                        if (t_ch == p_ch)
                            break;
                        text++;
                    }
                    if (t_ch != p_ch)
                        return WM_NOMATCH;
                }
                // A plain star passes on any result but WM_NOMATCH. A star that crosses slashes
                // swallows WM_ABORT_TO_STARSTAR and moves on, as a later position may still match.
                if ((matched = dowild(p, text, flags)) != WM_NOMATCH) {
                    if (!match_slash || matched != WM_ABORT_TO_STARSTAR)
                        return matched;
                } else if (!match_slash && t_ch == '/') {
                    return WM_ABORT_TO_STARSTAR;
                }
                t_ch = *++text;
            }
            return WM_ABORT_ALL;
        case '[':
            p_ch = *++p;
            if (p_ch == '^')
                p_ch = '!';
            negated = p_ch == '!' ? 1 : 0;
            if (negated)
                p_ch = *++p;
            // The low end of a possible range; 0 means there is none, so a '-' in first place is
            // literal.
            prev_ch = 0;
            matched = 0;
            // The closing bracket is tested only after one member has been read, so in "[]a]" the
            // first ']' is a member.
            do {
                if (!p_ch)
                    return WM_ABORT_ALL;
                if (p_ch == '\\') {
                    p_ch = *++p;
                    if (!p_ch)
                        return WM_ABORT_ALL;
                    if (t_ch == p_ch)
                        matched = 1;
                } else if (p_ch == '-' && prev_ch && p[1] && p[1] != ']') {
                    p_ch = *++p;
                    if (p_ch == '\\') {
                        p_ch = *++p;
                        if (!p_ch)
                            return WM_ABORT_ALL;
                    }
                    // The text byte is already lower case but the range ends are not folded, so
                    // the upper form is tried as well: 'q' fits "[A-Z]" through 'Q'.
                    if (t_ch <= p_ch && t_ch >= prev_ch)
                        matched = 1;
                    else if ((flags & WM_CASEFOLD) && IsLower(t_ch)) {
                        uchar t_ch_upper = ToUpper(t_ch);
                        if (t_ch_upper <= p_ch && t_ch_upper >= prev_ch)
                            matched = 1;
                    }
                    // Becomes prev_ch in the loop condition, so a finished range cannot begin
                    // another: in "[a-c-e]" the second '-' is literal.
                    p_ch = 0;
                } else if (p_ch == '[' && p[1] == ':') {
                    const uchar *s;
                    int i;
                    for (s = p += 2; (p_ch = *p) && p_ch != ']'; p++) {
                    }
                    if (!p_ch)
                        return WM_ABORT_ALL;
                    // Length of the name without its closing colon: for "[:digit:]" p - s is 6, so
                    // i is 5.
                    i = int(p - s - 1);
                    // Without a closing ":]" the '[' is an ordinary member. p goes back to it, and
                    // continue still runs the loop condition, so the bytes after it are read again
                    // as members.
                    if (i < 0 || p[-1] != ':') {
                        p = s - 2;
                        p_ch = '[';
                        if (t_ch == p_ch)
                            matched = 1;
                        continue;
                    }
                    if (CcEq(s, i, "alnum")) {
                        if (IsAlpha(t_ch) || IsDigit(t_ch))
                            matched = 1;
                    } else if (CcEq(s, i, "alpha")) {
                        if (IsAlpha(t_ch))
                            matched = 1;
                    } else if (CcEq(s, i, "blank")) {
                        if (t_ch == ' ' || t_ch == '\t')
                            matched = 1;
                    } else if (CcEq(s, i, "cntrl")) {
                        if (t_ch < 0x20 || t_ch == 0x7f)
                            matched = 1;
                    } else if (CcEq(s, i, "digit")) {
                        if (IsDigit(t_ch))
                            matched = 1;
                    } else if (CcEq(s, i, "graph")) {
                        if (t_ch > 0x20 && t_ch < 0x7f)
                            matched = 1;
                    } else if (CcEq(s, i, "lower")) {
                        if (IsLower(t_ch))
                            matched = 1;
                    } else if (CcEq(s, i, "print")) {
                        if (t_ch >= 0x20 && t_ch < 0x7f)
                            matched = 1;
                    } else if (CcEq(s, i, "punct")) {
                        if (t_ch > 0x20 && t_ch < 0x7f && !IsAlpha(t_ch) && !IsDigit(t_ch))
                            matched = 1;
                    } else if (CcEq(s, i, "space")) {
                        if (t_ch == ' ' || (t_ch >= '\t' && t_ch <= '\r'))
                            matched = 1;
                    } else if (CcEq(s, i, "upper")) {
                        // Folding has made the text byte lower case, so under WM_CASEFOLD a
                        // lower-case letter must count as upper too.
                        if (IsUpper(t_ch))
                            matched = 1;
                        else if ((flags & WM_CASEFOLD) && IsLower(t_ch))
                            matched = 1;
                    } else if (CcEq(s, i, "xdigit")) {
                        if (IsDigit(t_ch) || (ToLower(t_ch) >= 'a' && ToLower(t_ch) <= 'f'))
                            matched = 1;
                    } else {
                        // An unknown class name fails the entire pattern, not just this bracket.
                        return WM_ABORT_ALL;
                    }
                    p_ch = 0;
                } else if (t_ch == p_ch) {
                    matched = 1;
                }
            } while (prev_ch = p_ch, (p_ch = *++p) != ']');
            // Both values are 0 or 1, so equality means a miss in a plain set or a hit in a
            // negated one. Under WM_PATHNAME even a negated set rejects '/'.
            if (matched == negated || ((flags & WM_PATHNAME) && t_ch == '/'))
                return WM_NOMATCH;
            continue;
        }
    }
    return *text ? WM_NOMATCH : WM_MATCH;
}

// The copies supply the terminating NUL that dowild needs and a slice of a string_view lacks.
bool fnmatchMem(std::string_view pattern, std::string_view text, unsigned flags)
{
    const std::string p(pattern), t(text);
    return dowild(reinterpret_cast<const uchar *>(p.c_str()), reinterpret_cast<const uchar *>(t.c_str()), flags)
           == WM_MATCH;
}

// Like strncmp, true means different.
bool PathNcmp(std::string_view a, std::string_view b, size_t n, bool fold)
{
    const std::string x(a.substr(0, n)), y(b.substr(0, n));
    return (fold ? ::strncasecmp(x.c_str(), y.c_str(), n) : std::strncmp(x.c_str(), y.c_str(), n)) != 0;
}

// add_patterns_from_buffer's line, trim_trailing_spaces, parse_path_pattern, then
// last_matching_pattern_from_list for one pattern of the top folder's file.
bool Matches(std::string line, std::string_view path, bool isFolder, bool fold)
{
    if (line.empty() || line[0] == '#')
        return false;
    // trim_trailing_spaces
    {
        size_t lastSpace = std::string::npos;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == ' ') {
                if (lastSpace == std::string::npos)
                    lastSpace = i;
            } else if (line[i] == '\\') {
                if (++i == line.size()) {
                    lastSpace = std::string::npos;
                    break;
                }
                lastSpace = std::string::npos;
            } else {
                lastSpace = std::string::npos;
            }
        }
        if (lastSpace != std::string::npos)
            line.resize(lastSpace);
    }
    std::string_view p = line;
    // The '!' is only removed: the result says whether the pattern matches, not whether the path
    // ends up ignored.
    if (!p.empty() && p[0] == '!')
        p.remove_prefix(1);
    size_t len = p.size();
    bool mustBeDir = false;
    if (len && p[len - 1] == '/') {
        --len;
        mustBeDir = true;
    }
    // A slash anywhere but at the end ties the pattern to the full path; "build/" is still
    // compared with the last component alone.
    const bool noDir = p.substr(0, len).find('/') == std::string_view::npos;
    size_t prefix = 0;
    while (prefix < p.size() && !IsGlobSpecial(uchar(p[prefix])))
        ++prefix;
    if (prefix > len)
        prefix = len;
    // One star followed by literal text, such as "*.cpp", which a comparison of the ending can
    // settle.
    const bool endsWith = !p.empty() && p[0] == '*'
                          && std::none_of(p.begin() + 1, p.end(), [](char c) { return IsGlobSpecial(uchar(c)); });
    std::string_view pattern = p.substr(0, len);
    if (mustBeDir && !isFolder)
        return false;
    const unsigned caseFlag = fold ? WM_CASEFOLD : 0;
    if (noDir) {
        const size_t slash = path.rfind('/');
        const std::string_view basename = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (prefix == pattern.size())
            return pattern.size() == basename.size() && !PathNcmp(pattern, basename, basename.size(), fold);
        // The size test must come first, because the subtraction below would wrap for a short
        // name. For "*.cpp" and "main.cpp" the last 4 bytes are compared.
        if (endsWith)
            return pattern.size() - 1 <= basename.size()
                   && !PathNcmp(pattern.substr(1), basename.substr(basename.size() - (pattern.size() - 1)),
                                pattern.size() - 1, fold);
        return fnmatchMem(pattern, basename, caseFlag);
    }
    // match_pathname with an empty base.
    if (path.empty())
        return false;
    std::string_view name = path;
    // The slash was counted in the literal prefix, so both shrink together.
    if (!pattern.empty() && pattern[0] == '/') {
        pattern.remove_prefix(1);
        --prefix;
    }
    // More than a shortcut: dowild sees only what follows the prefix, so stars there stand at the
    // start of its pattern. "x/a**" leaves "**", which crosses slashes and matches "x/ab/c".
    if (prefix) {
        if (prefix > name.size())
            return false;
        if (PathNcmp(pattern, name, prefix, fold))
            return false;
        pattern.remove_prefix(prefix);
        name.remove_prefix(prefix);
        if (pattern.empty() && name.empty())
            return true;
    }
    return fnmatchMem(pattern, name, WM_PATHNAME | caseFlag);
}

} // namespace git

// Both matchers on one pattern and path, where git's answer comes within its budget.
void Compare(const QByteArray &line, const QByteArray &path)
{
    // A NUL would cut the C strings short, the length limit restrains the search, and paths with a
    // leading, trailing or doubled slash are left out.
    if (line.size() > 96 || path.size() > 96 || line.contains('\0') || path.contains('\0') || path.isEmpty()
        || path.startsWith('/') || path.endsWith('/') || path.contains("//"))
        return;
    const std::string_view lineView(line.constData(), size_t(line.size()));
    const std::string_view pathView(path.constData(), size_t(path.size()));
    IgnorePattern pattern;
    const bool parsed = IgnorePattern::parse(lineView, pattern);
    const size_t slash = pathView.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? pathView : pathView.substr(slash + 1);
    for (const bool fold : {false, true}) {
        for (const bool isFolder : {false, true}) {
            // Each of the four questions gets a full budget, so one that runs out does not silence
            // the next.
            git::budget = 200000;
            const bool expected = git::Matches(std::string(lineView), pathView, isFolder, fold);
            if (git::budget < 0)
                continue;
            // A line that parse refuses counts as matching nothing, which must agree with
            // git::Matches returning false for it.
            const bool found = parsed && pattern.matches(pathView, name, isFolder, fold);
            if (found != expected) {
                std::fprintf(stderr, "pattern \"%s\" path \"%s\" folder %d ignorecase %d: git %d, here %d\n",
                             line.constData(), path.constData(), int(isFolder), int(fold), int(expected), int(found));
                check(false, "another answer than git's matcher");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\n');
    QStringList patterns;
    QStringList paths;
    QList<QByteArray> rawPatterns;
    QList<QByteArray> rawPaths;
    // The first empty line switches from patterns to paths for good; later empty lines are
    // skipped. The raw lists keep the exact bytes for Compare, the decoded ones go to IgnoreRules.
    bool inPaths = false;
    for (const QByteArray &line : lines) {
        if (line.isEmpty()) {
            inPaths = true;
            continue;
        }
        (inPaths ? paths : patterns).append(DecodeFileName(line));
        (inPaths ? rawPaths : rawPatterns).append(line);
    }
    // An EVntoError ends only this block; the comparisons below still run.
    try {
        const IgnoreRules rules(QStringLiteral("/nonexistent-folder"), {false, patterns});
        for (const QString &path : std::as_const(paths)) {
            const bool asFile = rules.isIgnored(path, false);
            const bool asFolder = rules.isIgnored(path, true);
            // Each question is repeated after the other kind has been asked, so an answer that
            // depends on earlier calls shows up.
            check(rules.isIgnored(path, false) == asFile && rules.isIgnored(path, true) == asFolder,
                  "the same question, another answer");
        }
    } catch (const EVntoError &) {
    }

    for (const QByteArray &line : std::as_const(rawPatterns)) {
        // One trailing '\r' is dropped from a pattern, while the path keeps its bytes.
        for (const QByteArray &path : std::as_const(rawPaths))
            Compare(line.endsWith('\r') ? line.chopped(1) : line, path);
    }

    // No try surrounds this loop, so an exception from an escaped plain name ends the run as a
    // failure.
    for (const QString &path : std::as_const(paths)) {
        const QByteArray raw = EncodeFileName(path);
        if (raw.contains('/') || raw.contains('\r'))
            continue;
        // "a*b" becomes "\a\*\b". Escaping works on encoded bytes, so a multi-byte character gets
        // a backslash before each of its bytes.
        QByteArray escaped;
        for (const char c : raw)
            escaped.append('\\').append(c);
        const IgnoreRules rules(QStringLiteral("/nonexistent-folder"), {false, {DecodeFileName(escaped)}});
        check(rules.isIgnored(path, false), "an escaped name misses itself");
        check(!rules.isIgnored(QString(path + u'x'), false), "an escaped name matches a longer one");
    }
    return 0;
}
