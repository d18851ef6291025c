#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One gitignore pattern and the paths it matches, over bytes, as git 2.39 has it. The reference is
// git's own matcher, so a difference can be checked line by line against it:
//   dir.c       add_patterns_from_buffer, trim_trailing_spaces (reading a line)
//               parse_path_pattern, simple_length (the literal start, the '!' and the trailing '/')
//               match_basename (a pattern without '/' against the last name)
//               match_pathname (the literal start compared first, the rest as a pattern of its own)
//   wildmatch.c dowild with WM_PATHNAME (and WM_CASEFOLD for core.ignorecase)
// Unlike dowild this matcher does not recurse: it keeps only the latest star and the latest "**" to
// go back to, the same pruning dowild does with WM_ABORT_TO_STARSTAR and WM_ABORT_ALL, so matching
// takes at most pattern x path^2 steps for any line. Repeated "**/" are folded into one.
class IgnorePattern
{
public:
    // One line without its line break; false for a blank line or a comment, which make no pattern.
    static bool parse(std::string_view line, IgnorePattern &out);

    // `relative`: the path below the folder of the pattern's file; `name`: its last name. `fold`:
    // core.ignorecase, which lowers plain letters of both sides but leaves bracket members and
    // escaped letters as written.
    bool matches(std::string_view relative, std::string_view name, bool isFolder, bool fold) const;

    bool isNegative() const { return m_negative; }
    bool isFolderOnly() const { return m_folderOnly; }
    // Why the pattern can never match (git's matcher gives up on it), or empty when it can.
    QString fault() const;

private:
    enum class Kind : std::uint8_t { Literal, Suffix, Glob };
    enum class Fault : std::uint8_t { None, LoneBackslash, UnclosedBracket, UnknownClass };
    enum class Step : std::uint8_t { Byte, Exact, Any, Set, Star, StarStar, FolderStars };
    struct Token
    {
        Step step;
        unsigned char byte; // Byte, Exact: the pattern's byte; Set: index into m_sets
        std::uint32_t set = 0;
    };
    // Bracket members by text byte: [0] as written, [1] with core.ignorecase.
    using ByteSet = std::array<std::array<std::uint64_t, 4>, 2>;

    void compile(std::string_view rest);
    bool compileBracket(std::string_view rest, size_t &i);
    bool matchTokens(std::string_view text, bool fold) const;
    bool accepts(const Token &token, unsigned char byte, bool fold) const;

    std::string m_text; // without '!', a trailing '/' and a leading '/'
    size_t m_prefix = 0; // the literal start of a pattern with '/': compared before the rest
    std::vector<Token> m_tokens; // after the literal start (of the whole text for a name pattern)
    std::vector<ByteSet> m_sets;
    std::string m_faultClass;
    Kind m_kind = Kind::Glob;
    Fault m_fault = Fault::None;
    bool m_negative = false;
    bool m_folderOnly = false;
    bool m_nameOnly = false; // no '/' inside: matched against the last name, at any depth
};

// The patterns of one file: a byte-order mark is skipped, lines end in "\n" or "\r\n".
std::vector<IgnorePattern> ParseIgnorePatterns(std::string_view content);
