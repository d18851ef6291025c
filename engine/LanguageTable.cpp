/*
 * Holds the language table and finds the row a file belongs to, by its name or by its #! line.
 * MakeTable builds the rows, lets AddLanguageRows extend them, then marks those whose comment
 * markers equal a family's. Lookups indexes the finished table by extension, file name and
 * interpreter; its maps point into the table, which is static and const, so the pointers stay
 * good. LanguageOfFileName and LanguageOfShebang search these indexes, while a search by display
 * name walks the rows. An unknown file, interpreter or name gives null.
 */
#include "LanguageTable.h"

#include "LanguageSyntax.h"

#include <QHash>

#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

using Pairs = std::vector<CommentPair>;
using Words = std::vector<const char *>;

const Pairs CBlock{{"/*", "*/"}};
const Words CLine{"//"};
const Words Hash{"#"};

// Where two languages claim an extension, the row listed here takes it: `h` is C, `m` is
// Objective-C (not MATLAB), `pl` is Perl (not Prolog), `cls` is Visual Basic (not TeX),
// `ts` is TypeScript (not a video stream). Each extension appears in exactly one row.
std::vector<LanguageDefinition> MakeTable()
{
    // Pascal and C++ are read back by position further down, so Pascal has to stay first and C++
    // third. Extensions are written in lower case with at most 16 characters, because
    // LanguageOfFileName lowers the name's extension in a buffer of that size before searching.
    std::vector<LanguageDefinition> t{
        {"Pascal", {"pas", "pp", "lpr", "dpr", "dpk"}, {}, {{"{", "}"}, {"(*", "*)"}}, CLine, {}, {}},
        {"C", {"c", "h"}, {}, CBlock, CLine, {}, {}},
        {"C++", {"cpp", "cc", "cxx", "c++", "hpp", "hh", "hxx", "h++", "inl", "ipp", "tpp", "ixx", "cppm"},
         {}, CBlock, CLine, {}, {}},
        {"C#", {"cs"}, {}, CBlock, CLine, {}, {}},
        {"Java", {"java"}, {}, CBlock, CLine, {}, {}},
        {"JavaScript", {"js", "mjs", "cjs", "jsx"}, {}, CBlock, CLine, {"node", "nodejs"}, {}},
        {"TypeScript", {"ts", "tsx", "mts", "cts"}, {}, CBlock, CLine, {}, {}},
        {"Go", {"go"}, {}, CBlock, CLine, {}, {}},
        {"Rust", {"rs"}, {}, CBlock, CLine, {}, {}},
        {"Kotlin", {"kt", "kts"}, {}, CBlock, CLine, {}, {}},
        {"Swift", {"swift"}, {}, CBlock, CLine, {}, {}},
        {"Scala", {"scala", "sc"}, {}, CBlock, CLine, {}, {}},
        {"Dart", {"dart"}, {}, CBlock, CLine, {}, {}},
        {"Objective-C", {"m"}, {}, CBlock, CLine, {}, {}},
        {"Objective-C++", {"mm"}, {}, CBlock, CLine, {}, {}},
        {"Groovy", {"groovy", "gradle"}, {}, CBlock, CLine, {"groovy"}, {}},
        {"CUDA", {"cu", "cuh"}, {}, CBlock, CLine, {}, {}},
        {"Protocol Buffers", {"proto"}, {}, CBlock, CLine, {}, {}},
        {"QML", {"qml"}, {}, CBlock, CLine, {}, {}},
        {"Zig", {"zig"}, {}, {}, CLine, {}, {}},
        {"PHP", {"php"}, {}, CBlock, {"//", "#"}, {"php"}, {}},
        {"CSS", {"css"}, {}, CBlock, {}, {}, {}},
        {"SCSS", {"scss"}, {}, CBlock, CLine, {}, {}},
        {"Less", {"less"}, {}, CBlock, CLine, {}, {}},
        {"F#", {"fs", "fsi", "fsx"}, {}, {{"(*", "*)"}}, CLine, {}, {}},
        {"OCaml", {"ml", "mli"}, {}, {{"(*", "*)"}}, {}, {}, {}},
        {"Visual Basic", {"vb", "bas", "cls"}, {}, {}, {"'"}, {}, {}},
        {"Python", {"py", "pyw", "pyi"}, {}, {}, Hash, {"python", "python2", "python3"}, {}},
        {"Shell", {"sh", "bash", "zsh", "ksh"}, {}, {}, Hash, {"sh", "bash", "zsh", "ksh", "dash"}, {}},
        {"Ruby", {"rb", "rake", "gemspec"}, {"Rakefile", "Gemfile"}, {}, Hash, {"ruby"}, {}},
        {"Perl", {"pl", "pm"}, {}, {}, Hash, {"perl"}, {}},
        {"R", {"r"}, {}, {}, Hash, {"Rscript"}, {}},
        {"Tcl", {"tcl"}, {}, {}, Hash, {"tclsh", "wish"}, {}},
        {"Elixir", {"ex", "exs"}, {}, {}, Hash, {"elixir"}, {}},
        {"Julia", {"jl"}, {}, {{"#=", "=#"}}, Hash, {"julia"}, {}},
        {"PowerShell", {"ps1", "psm1", "psd1"}, {}, {{"<#", "#>"}}, Hash, {"pwsh"}, {}},
        {"Nix", {"nix"}, {}, CBlock, Hash, {}, {}},
        {"YAML", {"yaml", "yml"}, {}, {}, Hash, {}, {}},
        {"TOML", {"toml"}, {}, {}, Hash, {}, {}},
        {"INI", {"ini"}, {}, {}, {";", "#"}, {}, {}},
        {"CMake", {"cmake"}, {"CMakeLists.txt"}, {}, Hash, {}, {}},
        {"Makefile", {"mk"}, {"Makefile", "GNUmakefile", "makefile"}, {}, Hash, {"make"}, {}},
        {"Dockerfile", {"dockerfile"}, {"Dockerfile"}, {}, Hash, {}, {}},
        {"SQL", {"sql"}, {}, CBlock, {"--"}, {}, {}},
        {"Lua", {"lua"}, {}, {{"--[[", "]]"}}, {"--"}, {"lua"}, {}},
        {"Haskell", {"hs"}, {}, {{"{-", "-}"}}, {"--"}, {"runghc", "runhaskell"}, {}},
        {"Ada", {"adb", "ads"}, {}, {}, {"--"}, {}, {}},
        {"VHDL", {"vhd", "vhdl"}, {}, CBlock, {"--"}, {}, {}},
        {"Erlang", {"erl", "hrl"}, {}, {}, {"%"}, {"escript"}, {}},
        {"Fortran", {"f90", "f95", "f03", "f08"}, {}, {}, {"!"}, {}, {}},
        {"Clojure", {"clj", "cljs", "cljc", "edn"}, {}, {}, {";"}, {}, {}},
        {"Emacs Lisp", {"el"}, {}, {}, {";"}, {}, {}},
        {"HTML", {"html", "htm", "xhtml"}, {}, {{"<!--", "-->"}}, {}, {}, {}},
        {"XML", {"xml", "xsd", "xsl", "xslt", "xaml", "csproj", "vbproj", "props", "targets"},
         {}, {{"<!--", "-->"}}, {}, {}, {}},
        {"Markdown", {"md", "markdown"}, {}, {{"<!--", "-->"}}, {}, {}, {}},
        {"JSON", {"json"}, {}, {}, {}, {}, {}},
    };
    // Further rows, each with its literal syntax beside it.
    AddLanguageRows(t);
    // Rows match when their markers are equal in number, order and text. F# has (* *) and // but
    // not { }, so its one block pair against Pascal's two already settles it. The size test must
    // come first, as the loops index both lists with one i.
    const auto same = [](const LanguageDefinition &a, const LanguageDefinition &b) {
        const auto eq = [](const char *x, const char *y) { return std::strcmp(x, y) == 0; };
        if (a.blockComments.size() != b.blockComments.size() || a.lineComments.size() != b.lineComments.size())
            return false;
        for (size_t i = 0; i < a.blockComments.size(); ++i) {
            if (!eq(a.blockComments[i].open, b.blockComments[i].open)
                || !eq(a.blockComments[i].close, b.blockComments[i].close))
                return false;
        }
        for (size_t i = 0; i < a.lineComments.size(); ++i) {
            if (!eq(a.lineComments[i], b.lineComments[i]))
                return false;
        }
        return true;
    };
    // Every row with exactly a family's markers belongs to that family.
    const LanguageDefinition pascal = t[0], cpp = t[2];
    const LanguageDefinition basic{"", {}, {}, {}, {"'"}, {}, {}};
    // A row that matches none keeps its family unset: PHP shares the C block pair but has two line
    // markers, and CSS has no line marker.
    for (LanguageDefinition &row : t) {
        if (same(row, pascal))
            row.family = TqzCommentFamily::Pascal;
        else if (same(row, cpp))
            row.family = TqzCommentFamily::CFamily;
        else if (same(row, basic))
            row.family = TqzCommentFamily::Basic;
    }
    return t;
}

// The values point at rows of LanguageDefinitions() and own nothing. std::less<> lets the two maps
// be searched with a string_view, without building a std::string.
struct Lookup
{
    std::map<std::string, const LanguageDefinition *, std::less<>> byExtension;
    QHash<QString, const LanguageDefinition *> byFileName;
    std::map<std::string, const LanguageDefinition *, std::less<>> byInterpreter;
};

const Lookup &Lookups()
{
    // Filled once, on the first call, even when threads meet here. It needs the finished table, so
    // nothing that runs inside MakeTable may call it.
    static const Lookup lookup = [] {
        Lookup l;
        for (const LanguageDefinition &row : LanguageDefinitions()) {
            // emplace leaves an existing entry alone, so of two rows claiming an extension the
            // earlier would keep it; insert, used for file names, replaces, so there the later
            // would win.
            for (const char *e : row.extensions)
                l.byExtension.emplace(e, &row);
            for (const char *n : row.fileNames)
                l.byFileName.insert(QString::fromLatin1(n), &row);
            for (const char *i : row.interpreters)
                l.byInterpreter.emplace(i, &row);
        }
        return l;
    }();
    return lookup;
}

// Index of the dot that starts the extension, or -1: a leading dot names a hidden file, not an
// extension.
qsizetype ExtensionDot(QStringView fileName)
{
    // main.test.cpp gives 9, its last dot; .bashrc has its only dot at 0 and gives -1.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? dot : -1;
}

const LanguageDefinition *FindInterpreter(std::string_view word)
{
    const auto &map = Lookups().byInterpreter;
    if (const auto it = map.find(word); it != map.end())
        return it->second;
    // Versioned names: python3.11, perl5.36.
    while (!word.empty() && ((word.back() >= '0' && word.back() <= '9') || word.back() == '.'))
        word.remove_suffix(1);
    // The full word was tried first so that a name listed with its digits, such as python3, is
    // found as it stands. python3.11 is cut down to python before this second search.
    if (const auto it = map.find(word); it != map.end())
        return it->second;
    return nullptr;
}

// The command an `env` line runs: env's own options (those of GNU and BSD env, a value given
// joined or as the next word) and VAR=value assignments come before it; -S starts it, also
// joined ("-Spython3"). Empty when there is none.
std::string_view EnvCommand(const std::vector<std::string_view> &words)
{
    for (size_t w = 1; w < words.size(); ++w) {
        const std::string_view word = words[w];
        if (word == "--")
            return w + 1 < words.size() ? words[w + 1] : std::string_view();
        if (word.starts_with("--")) {
            if (word.starts_with("--split-string="))
                return word.substr(word.find('=') + 1);
            // Long options with a value in the next word, unless it is joined by "=".
            if (word == "--unset" || word == "--chdir")
                ++w;
            continue;
        }
        if (word.starts_with('-')) {
            // A group of short options; the first that takes a value ends it.
            for (size_t c = 1; c < word.size(); ++c) {
                // In "-iu NAME" the i is passed over, and u, last in its group, takes the next
                // word as well. In "-uNAME" the value is the rest of the group, so no further word
                // is skipped.
                const char option = word[c];
                if (option == 'S') {
                    // With nothing joined to the S, the outer loop goes on and meets the command
                    // as the next word.
                    if (c + 1 < word.size())
                        return word.substr(c + 1);
                    break;
                }
                if (option == 'u' || option == 'C' || option == 'P') {
                    if (c + 1 == word.size())
                        ++w;
                    break;
                }
            }
            continue;
        }
        if (word.find('=') != std::string_view::npos)
            continue;
        return word;
    }
    // Reached when options, their values and assignments use up the words.
    return {};
}

} // namespace

const std::vector<LanguageDefinition> &LanguageDefinitions()
{
    static const std::vector<LanguageDefinition> table = MakeTable();
    return table;
}

const LanguageDefinition *FindLanguageDefinition(QStringView name)
{
    for (const LanguageDefinition &row : LanguageDefinitions()) {
        if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}

// Expects a bare name without folders, since the whole string is looked up. Exact names go first
// because CMakeLists.txt would otherwise be judged by its txt.
const LanguageDefinition *LanguageOfFileName(QStringView fileName)
{
    const Lookup &lookup = Lookups();
    if (const auto it = lookup.byFileName.constFind(fileName.toString()); it != lookup.byFileName.cend())
        return it.value();
    const qsizetype dot = ExtensionDot(fileName);
    if (dot < 0)
        return nullptr;
    const QStringView extension = fileName.mid(dot + 1);
    // Holds the lowered extension without a closing zero, so the search below passes the length.
    // An empty extension or one over 16 characters is turned away before the copy, which keeps the
    // loop inside the buffer.
    char lower[16];
    if (extension.isEmpty() || extension.size() > qsizetype(sizeof lower))
        return nullptr;
    for (qsizetype i = 0; i < extension.size(); ++i) {
        const char16_t c = extension[i].unicode();
        if (c >= 128)
            return nullptr;
        // ASCII capitals lie 32 below their small letters: C is 67 and becomes 99, so CPP is
        // searched as cpp. Digits and + pass unchanged.
        lower[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    const auto it = lookup.byExtension.find(std::string_view(lower, size_t(extension.size())));
    return it == lookup.byExtension.end() ? nullptr : it->second;
}

// A hidden name such as .profile counts as having no extension; a name ending in a dot does not,
// since that dot is found above index 0.
bool MayBeScript(QStringView fileName)
{
    return ExtensionDot(fileName) < 0;
}

// Splits the line into words, reduces the first to its last path part and looks behind env if that
// is the program. For "#!/usr/bin/env python3.11" the first word comes down to env, EnvCommand
// gives python3.11, and FindInterpreter cuts that to python.
const LanguageDefinition *LanguageOfShebang(QByteArrayView firstLine)
{
    if (!firstLine.startsWith("#!"))
        return nullptr;
    // Words of the line after "#!", up to its end.
    std::vector<std::string_view> words;
    // The prefix test guarantees two bytes, so the size cannot drop below zero. The words are
    // views into the caller's bytes and are not kept after the return.
    const std::string_view line(firstLine.data() + 2, size_t(firstLine.size() - 2));
    size_t i = 0;
    while (i < line.size() && line[i] != '\n' && line[i] != '\r') {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n' && line[i] != '\r')
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    const auto baseName = [](std::string_view path) {
        const size_t slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    };
    if (words.empty())
        return nullptr;
    std::string_view program = baseName(words[0]);
    if (program == "env") {
        const std::string_view command = EnvCommand(words);
        if (command.empty())
            return nullptr;
        program = baseName(command);
    }
    return FindInterpreter(program);
}

// The search results are dereferenced unchecked, so the table has to keep rows with these three
// names. Basic leaves the switch to share the last return, which gives every path a value.
const LanguageDefinition &FamilyDefinition(TqzCommentFamily family)
{
    switch (family) {
    case TqzCommentFamily::Pascal: return *FindLanguageDefinition(u"Pascal");
    case TqzCommentFamily::CFamily: return *FindLanguageDefinition(u"C++");
    case TqzCommentFamily::Basic: break;
    }
    return *FindLanguageDefinition(u"Visual Basic");
}

QString LanguageDocumentName(QStringView path)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole path.
    const QStringView fileName = path.mid(path.lastIndexOf(u'/') + 1);
    qsizetype start = 0;
    while (start < fileName.size() && fileName[start] == u'.')
        ++start;
    // The search starts past the leading dots, so a hit is above 0 and only a miss, -1, keeps the
    // whole name. main.test.cpp gives main; Makefile stays as it is.
    const qsizetype dot = fileName.indexOf(u'.', start);
    return (dot > 0 ? fileName.left(dot) : fileName).toString();
}
