/*
 * Turns a set of tokens into the short byte keys by which a LexicalScan::Plain rule finds them.
 * The add methods record each token and file its single byte, or its rarest pair of neighbouring
 * bytes, as a key. plain then builds the rule: it drops pairs that a single key already covers and
 * sets a bit for what a key settles by itself. Those bits depend on how the tokens overlap, so
 * plain has to come after the last token is added.
 */
#include "LexicalKeys.h"

#include <algorithm>
#include <cstring>

namespace {

// How often a byte stands in code, roughly: a token's key is taken among its rarest bytes.
int Commonness(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ')
        return 8;
    // strchr also finds the string's closing zero, so without the first test a zero byte would
    // rate as punctuation.
    if (c != 0 && std::strchr("()[];,.=*-+<>:&|!", c))
        return 4;
    return 1;
}

bool IsWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool HasBlankOrEnd(std::string_view token)
{
    return token.find_first_of(std::string_view(" \t\f\v\r\n\0", 7)) != std::string_view::npos;
}

bool Same(LexicalScan::Key a, LexicalScan::Key b) { return a.first == b.first && a.second == b.second; }

template <class F>
void variants(char c, bool folded, F f)
{
    f(c);
    if (folded && c >= 'a' && c <= 'z')
        f(char(c - 32));
    else if (folded && c >= 'A' && c <= 'Z')
        f(char(c + 32));
}

void put(std::vector<LexicalScan::Key> &keys, LexicalScan::Key key)
{
    if (std::none_of(keys.begin(), keys.end(), [key](const LexicalScan::Key &k) { return Same(k, key); }))
        keys.push_back(key);
}

} // namespace

void PlainKeys::add(std::string_view token, bool folded, bool before)
{
    if (token.empty())
        return;
    m_tokens.push_back({std::string(token), before, folded});
    Token &t = m_tokens.back();
    if (token.size() == 1) {
        variants(token[0], folded, [&](char a) { put(m_singles, {a, 0}); });
        return;
    }
    // A pair costs the product of its two bytes, and on a tie the earlier pair stays. For R"( the
    // pairs cost 8 * 1 = 8 and 1 * 4 = 4, so the key is "( at offset 1.
    for (size_t i = 1; i + 1 < token.size(); ++i) {
        const auto cost = [&](size_t k) {
            return Commonness(static_cast<unsigned char>(token[k])) * Commonness(static_cast<unsigned char>(token[k + 1]));
        };
        if (cost(i) < cost(t.best))
            t.best = i;
    }
    variants(token[t.best], folded, [&](char a) {
        variants(token[t.best + 1], folded, [&](char b) { put(m_pairs, {a, b}); });
    });
}

void PlainKeys::addLineComment(std::string_view marker, bool folded, LineCommentPlace place)
{
    add(marker, folded);
    m_tokens.back().line = true;
    const bool dollar = place == LineCommentPlace::NotAfterDollar && marker.size() == 1;
    // A key holds two bytes at most, and only a marker that is a whole key can end the line, hence
    // the size limit. A marker that fails here is still found as an ordinary token.
    if ((place == LineCommentPlace::Anywhere || dollar) && !folded && marker.size() <= 2
        && !IsWordByte(marker.back()) && !HasBlankOrEnd(marker) && marker[0] != '$') {
        m_lineComments.emplace_back(marker);
        if (dollar)
            m_afterDollar.emplace_back(marker);
    }
}

// The pointer is handed on to the rule without a copy, so what it points to has to outlive the
// rules built here.
void PlainKeys::addMove(std::string_view token, bool folded, bool before, const LexicalScan::Plain *to)
{
    add(token, folded, before);
    m_tokens.back().move = true;
    if (!folded && token.size() <= 2 && !HasBlankOrEnd(token))
        m_moves.push_back({std::string(token), to});
}

void PlainKeys::addLineStart(std::string_view token)
{
    add(token, false, true);
    m_tokens.back().lineStart = true;
}

LexicalScan::Plain PlainKeys::plain(LexicalScan::Kind kind, std::uint32_t id) const
{
    LexicalScan::Plain rule;
    rule.plain = kind;
    rule.id = id;
    // Bit k of the rule's masks and to[k] belong to keys[k], so the order set here must not change
    // afterwards.
    std::vector<LexicalScan::Key> keys = m_singles;
    // A pair holding a single key's byte adds nothing.
    for (const LexicalScan::Key &pair : m_pairs) {
        if (!single(pair.first) && !single(pair.second))
            keys.push_back(pair);
    }
    // With too many keys the rule goes back with only its kind and id set.
    if (keys.size() > size_t(LexicalScan::MaxKeys))
        return rule;
    // The keys by which tokens met anywhere are found; the others serve line starts only.
    std::vector<LexicalScan::Key> general;
    for (const Token &t : m_tokens) {
        if (!t.lineStart)
            finders(t, [&](LexicalScan::Key k, size_t) { general.push_back(k); });
    }
    rule.keyCount = int(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        rule.keys[k] = keys[k];
        rule.pairs = rule.pairs || keys[k].second != 0;
        const std::string text = keys[k].second ? std::string{keys[k].first, keys[k].second} : std::string(1, keys[k].first);
        if (endsLine(text)) {
            rule.endsLine |= 1u << k;
            if (std::find(m_afterDollar.begin(), m_afterDollar.end(), text) != m_afterDollar.end())
                rule.notAfterDollar |= 1u << k;
        }
        for (const Move &m : m_moves) {
            if (m.token == text && movesCleanly(text)) {
                rule.moves |= 1u << k;
                rule.to[k] = m.to;
            }
        }
        if (std::none_of(general.begin(), general.end(), [&](LexicalScan::Key g) { return Same(g, keys[k]); }))
            rule.lineStart |= 1u << k;
    }
    return rule;
}

bool PlainKeys::single(char c) const
{
    return std::any_of(m_singles.begin(), m_singles.end(), [c](const LexicalScan::Key &k) { return k.first == c; });
}

// Has to mirror the choice in plain: a pair holding a single key's byte is dropped there, so the
// token is found by that byte instead. With the quote as a single key, @" is found by the quote at
// offset 1.
template <class F>
void PlainKeys::finders(const Token &t, F f) const
{
    if (t.text.size() == 1) {
        variants(t.text[0], t.folded, [&](char a) { f({a, 0}, 0); });
        return;
    }
    variants(t.text[t.best], t.folded, [&](char a) {
        variants(t.text[t.best + 1], t.folded, [&](char b) {
            if (single(a))
                f({a, 0}, t.best);
            else if (single(b))
                f({b, 0}, t.best + 1);
            else
                f({a, b}, t.best);
        });
    });
}

bool PlainKeys::foundAtStart(const Token &t) const
{
    bool first = true;
    finders(t, [&](LexicalScan::Key, size_t at) { first = first && at == 0; });
    return first;
}

// Compares the marker with the other tokens at each offset, over the bytes both cover. # fails
// against =# at offset 1; -- fails against --[[ at offset 0 only if that token has before set.
bool PlainKeys::endsLine(const std::string &marker) const
{
    if (std::find(m_lineComments.begin(), m_lineComments.end(), marker) == m_lineComments.end())
        return false;
    // One that is nothing after a '$' leaves the place to any other token starting there.
    const bool dollar = std::find(m_afterDollar.begin(), m_afterDollar.end(), marker) != m_afterDollar.end();
    bool self = false;
    for (const Token &t : m_tokens) {
        if (t.line && t.text == marker && !self) {
            self = true;
            continue;
        }
        // Another line comment ends the line just the same, so overlapping one does no harm.
        if (t.line && !dollar)
            continue;
        for (size_t o = 0; o < t.text.size(); ++o) {
            const size_t common = std::min(t.text.size() - o, marker.size());
            if (t.text.compare(o, common, marker, 0, common) == 0 && (o > 0 || t.before || dollar))
                return false;
        }
    }
    return true;
}

// Overlap inside a token is accepted if that token is found at its own start, before the scan
// reaches the shared bytes. With the quote as the move, \" is found by the quote at offset 1 and
// the answer is false; once the backslash is a single key too, it is found at 0 and the move is
// clean.
bool PlainKeys::movesCleanly(const std::string &token) const
{
    bool self = false;
    for (const Token &t : m_tokens) {
        if (t.move && t.text == token && !self) {
            self = true;
            continue;
        }
        for (size_t o = 0; o < t.text.size(); ++o) {
            const size_t common = std::min(t.text.size() - o, token.size());
            if (t.text.compare(o, common, token, 0, common) == 0 && (o == 0 ? t.before : !foundAtStart(t)))
                return false;
        }
    }
    return true;
}
