// The lexical side of the language table: each row's literal syntax, nesting and documentation
// rules, the rows beyond the first table, and the extensions decided by a file's content. The
// facts come from each language's reference; the names and extensions were checked against
// other counters' published language lists.

#include "LanguageSyntax.h"

#include "LexicalSyntax.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

using Pairs = std::vector<CommentPair>;
using Words = std::vector<const char *>;
using Quotes = std::vector<QuoteRule>;

// Short names for the flags in a quote rule's third field, combined with |. A 0 there sets none of
// them, as for TOML's single-quoted literal.
constexpr quint16 E = QuoteEscapes, D = QuoteDoubled, M = QuoteMultiline, S = QuoteShortChar;

// Marker and literal sets that rows and syntaxes copy. They are built during static
// initialisation, so AddLanguageRows() and SyntaxOf() must not be reached from another file's
// static initialiser, which may run before them.
const Pairs CBlock{{"/*", "*/"}};
const Pairs Xml{{"<!--", "-->"}};
const Words CLine{"//"};
const Words Hash{"#"};
const Words Dashes{"--"};
const Words Semi{";"};
const Words Percent{"%"};

// Literal sets shared by several rows.
const Quotes CQuotes{{"\"", "\"", E}, {"'", "'", E | S}};
// The raw literal's closer below is a lone parenthesis because the rest of its end depends on the
// literal: R"x(a)")x" ends at )x" and not at the earlier )".
constexpr quint16 Raw = QuoteCppRaw | QuoteMultiline;
const Quotes CppQuotes{{"\"", "\"", E}, {"'", "'", E | S}, {"R\"", ")", Raw}};
const Quotes ScriptQuotes{{"\"", "\"", E}, {"'", "'", E}, {"`", "`", E | M}};
const Quotes PlainQuotes{{"\"", "\"", E}, {"'", "'", E}};
const Quotes DoubleQuotes{{"\"", "\"", E}};
// An opener stands before any shorter one it begins with, here and in the syntaxes below. Keep
// that order when adding rules: a scan trying them in turn would otherwise read """ as an empty
// string followed by an opening quote.
const Quotes PythonQuotes{{"\"\"\"", "\"\"\"", E | M}, {"'''", "'''", E | M}, {"\"", "\"", E}, {"'", "'", E}};
// The single-quoted form has no escape flag, since the shell takes a backslash there literally:
// 'a\' is already complete. With E the closing quote would be skipped and the code after it taken
// for text.
const Quotes ShellQuotes{{"'", "'", M}, {"\"", "\"", E | M}, {"`", "`", E | M}};
// D keeps a doubled quote inside the literal, so 'it''s' is one string and not two.
const Quotes SqlQuotes{{"'", "'", D | M}, {"\"", "\"", D}};
const Quotes PascalQuotes{{"'", "'", D}};
const Quotes BasicQuotes{{"\"", "\"", D}};
// An apostrophe also begins type variables in ML, as in 'a, with no closing quote to follow. That
// is why the character rule carries S while the string rule may span lines.
const Quotes MlQuotes{{"\"", "\"", E | M}, {"'", "'", E | S}};

// A row beyond the first table: its markers serve the marker rule, its syntax the lexical one.
struct Row
{
    // The key that ties a row to its literal syntax in MakeSyntaxes() and to the content rules.
    // All of them compare it exactly, so a renamed row must be renamed there too.
    const char *name;
    // Without the dot. May be empty when the row is reached by file name, by interpreter or
    // through ContentRules().
    Words extensions;
    Words fileNames;
    // Opening and closing marker of each block comment. Where one opener begins another the longer
    // comes first, as with the two comment forms of Handlebars.
    Pairs blocks;
    Words lines;
    Words interpreters;
};

// Builds a fresh list on each call, in the order in which AddLanguageRows() appends it. Names must
// stay unique across the whole table, because RowNamed() and the supplement search stop at the
// first match.
std::vector<Row> MoreRows()
{
    // Coq, MATLAB, Puppet and Qt Linguist have neither extensions nor file names: their files
    // share "v", "m", "pp" and "ts" with other languages, and ContentRules() picks them by what
    // the file holds. Batch spells its marker as both REM and rem here, while its lexical syntax
    // ignores case and needs one spelling.
    return {
        {"Assembly", {"asm", "nasm", "masm"}, {}, {}, Semi, {}},
        {"GNU Assembly", {"s"}, {}, CBlock, {"#", "//"}, {}},
        {"AWK", {"awk"}, {}, {}, Hash, {"awk", "gawk", "mawk", "nawk"}},
        {"Batch", {"bat", "cmd"}, {}, {}, {"REM", "rem", "::"}, {}},
        {"Fish", {"fish"}, {}, {}, Hash, {"fish"}},
        {"C Shell", {"csh", "tcsh"}, {".cshrc", ".tcshrc"}, {}, Hash, {"csh", "tcsh"}},
        {"GLSL", {"glsl", "vert", "frag", "geom", "tesc", "tese", "comp", "vsh", "fsh"}, {}, CBlock, CLine, {}},
        {"HLSL", {"hlsl", "fx", "fxh", "hlsli"}, {}, CBlock, CLine, {}},
        {"WGSL", {"wgsl"}, {}, CBlock, CLine, {}},
        {"Metal", {"metal"}, {}, CBlock, CLine, {}},
        {"OpenCL", {"cl", "opencl"}, {}, CBlock, CLine, {}},
        {"TeX", {"tex", "sty", "ltx", "dtx", "ins"}, {}, {}, Percent, {}},
        {"BibTeX", {"bib"}, {}, {}, Percent, {}},
        {"HCL", {"tf", "tfvars", "hcl", "nomad"}, {}, CBlock, {"#", "//"}, {}},
        {"Verilog", {"v", "vh"}, {}, CBlock, CLine, {}},
        {"SystemVerilog", {"sv", "svh"}, {}, CBlock, CLine, {}},
        {"Vue", {"vue"}, {}, {{"<!--", "-->"}, {"/*", "*/"}}, CLine, {}},
        {"Svelte", {"svelte"}, {}, {{"<!--", "-->"}, {"/*", "*/"}}, CLine, {}},
        {"Razor", {"cshtml", "razor"}, {}, {{"@*", "*@"}, {"<!--", "-->"}, {"/*", "*/"}}, CLine, {}},
        {"qmake", {"pro", "pri", "prf"}, {}, {}, Hash, {}},
        {"Meson", {}, {"meson.build", "meson_options.txt", "meson.options"}, {}, Hash, {}},
        {"Bazel", {"bzl", "bazel", "star"}, {"BUILD", "WORKSPACE", "MODULE.bazel", "BUCK"}, {}, Hash, {}},
        {"Ninja", {"ninja"}, {}, {}, Hash, {}},
        {"Just", {"just"}, {"justfile", "Justfile", ".justfile"}, {}, Hash, {}},
        {"GN", {"gn", "gni"}, {}, {}, Hash, {}},
        {"Autoconf", {"ac", "m4"}, {}, {}, {"dnl", "#"}, {}},
        {"Automake", {"am"}, {}, {}, Hash, {}},
        {"Kconfig", {}, {"Kconfig"}, {}, Hash, {}},
        {"Device Tree", {"dts", "dtsi"}, {}, CBlock, CLine, {}},
        {"Linker Script", {"ld", "lds"}, {}, CBlock, {}, {}},
        {"LLVM IR", {"ll"}, {}, {}, Semi, {}},
        {"WebAssembly Text", {"wat", "wast"}, {}, {{"(;", ";)"}}, {";;"}, {}},
        {"D", {"d", "di"}, {}, {{"/+", "+/"}, {"/*", "*/"}}, CLine, {}},
        {"Nim", {"nim", "nims", "nimble"}, {}, {{"#[", "]#"}}, Hash, {}},
        {"Crystal", {"cr"}, {}, {}, Hash, {"crystal"}},
        {"CoffeeScript", {"coffee"}, {"Cakefile"}, {{"###", "###"}}, Hash, {"coffee"}},
        {"Elm", {"elm"}, {}, {{"{-", "-}"}}, Dashes, {}},
        {"PureScript", {"purs"}, {}, {{"{-", "-}"}}, Dashes, {}},
        {"Idris", {"idr", "lidr"}, {}, {{"{-", "-}"}}, Dashes, {}},
        {"Agda", {"agda"}, {}, {{"{-", "-}"}}, Dashes, {}},
        {"Dhall", {"dhall"}, {}, {{"{-", "-}"}}, Dashes, {}},
        {"Cabal", {"cabal"}, {}, {}, Dashes, {}},
        {"Lean", {"lean"}, {}, {{"/-", "-/"}}, Dashes, {}},
        {"Coq", {}, {}, {{"(*", "*)"}}, {}, {}},
        {"Standard ML", {"sml", "sig", "fun"}, {}, {{"(*", "*)"}}, {}, {}},
        {"Wolfram", {"wl", "wls", "nb"}, {}, {{"(*", "*)"}}, {}, {"wolframscript"}},
        {"Common Lisp", {"lisp", "lsp", "asd"}, {}, {{"#|", "|#"}}, Semi, {"sbcl", "clisp"}},
        {"Scheme", {"scm", "ss", "sld", "sls"}, {}, {{"#|", "|#"}}, Semi, {"guile", "csi", "chez"}},
        {"Racket", {"rkt", "rktl"}, {}, {{"#|", "|#"}}, Semi, {"racket"}},
        {"Fennel", {"fnl"}, {}, {}, Semi, {"fennel"}},
        {"Janet", {"janet"}, {}, {}, Hash, {"janet"}},
        {"MATLAB", {}, {}, {{"%{", "%}"}}, Percent, {}},
        {"Octave", {}, {}, {{"%{", "%}"}, {"#{", "#}"}}, {"%", "#"}, {"octave"}},
        {"Prolog", {"prolog"}, {}, CBlock, Percent, {"swipl"}},
        {"Puppet", {}, {}, CBlock, Hash, {}},
        {"Qt Linguist", {}, {}, Xml, {}, {}},
        {"Apex", {"trigger", "apex"}, {}, CBlock, CLine, {}},
        {"VBScript", {"vbs", "vba"}, {}, {}, {"'"}, {}},
        {"Visual Basic 6", {"frm", "ctl"}, {}, {}, {"'"}, {}},
        {"COBOL", {"cbl", "cob", "cpy"}, {}, {}, {"*>"}, {}},
        {"Fortran Legacy", {"f", "for", "f77", "ftn"}, {}, {}, {"!"}, {}},
        {"Forth", {"fth", "4th", "forth"}, {}, {}, {"\\"}, {"gforth"}},
        {"Raku", {"raku", "rakumod", "rakutest", "p6", "pm6"}, {}, {}, Hash, {"raku", "perl6"}},
        {"Smalltalk", {"st"}, {}, {{"\"", "\""}}, {}, {}},
        {"Solidity", {"sol"}, {}, CBlock, CLine, {}},
        {"Vala", {"vala", "vapi"}, {}, CBlock, CLine, {}},
        {"Haxe", {"hx", "hxml"}, {}, CBlock, CLine, {}},
        {"Odin", {"odin"}, {}, CBlock, CLine, {}},
        {"Gleam", {"gleam"}, {}, {}, CLine, {}},
        {"Mojo", {"mojo"}, {}, {}, Hash, {"mojo"}},
        {"Cython", {"pyx", "pxd", "pxi"}, {}, {}, Hash, {}},
        {"Starlark", {"sky"}, {}, {}, Hash, {}},
        {"GDScript", {"gd"}, {}, {}, Hash, {}},
        {"ReasonML", {"re", "rei"}, {}, CBlock, CLine, {}},
        {"ReScript", {"res", "resi"}, {}, CBlock, CLine, {}},
        {"Arduino", {"ino", "pde"}, {}, CBlock, CLine, {}},
        {"Objective-J", {"j"}, {}, CBlock, CLine, {}},
        {"Jsonnet", {"jsonnet", "libsonnet"}, {}, CBlock, {"//", "#"}, {}},
        {"JSON5", {"json5", "jsonc"}, {}, CBlock, CLine, {}},
        {"GraphQL", {"graphql", "gql", "graphqls"}, {}, {}, Hash, {}},
        {"Thrift", {"thrift"}, {}, CBlock, {"//", "#"}, {}},
        {"FlatBuffers", {"fbs"}, {}, CBlock, CLine, {}},
        {"Cap'n Proto", {"capnp"}, {}, {}, Hash, {}},
        {"Prisma", {"prisma"}, {}, {}, CLine, {}},
        {"Bicep", {"bicep"}, {}, CBlock, CLine, {}},
        {"Rego", {"rego"}, {}, {}, Hash, {}},
        {"Nextflow", {"nf"}, {}, CBlock, CLine, {"nextflow"}},
        {"Nushell", {"nu"}, {}, {}, Hash, {"nu"}},
        {"OpenSCAD", {"scad"}, {}, CBlock, CLine, {}},
        {"Slint", {"slint"}, {}, CBlock, CLine, {}},
        {"Typst", {"typ"}, {}, CBlock, CLine, {}},
        {"Q#", {"qs"}, {}, {}, CLine, {}},
        {"TLA+", {"tla"}, {}, {{"(*", "*)"}}, {"\\*"}, {}},
        {"XQuery", {"xq", "xquery", "xqm", "xql"}, {}, {{"(:", ":)"}}, {}, {}},
        {"PlantUML", {"puml", "plantuml", "iuml"}, {}, {{"/'", "'/"}}, {"'"}, {}},
        {"Mermaid", {"mmd", "mermaid"}, {}, {}, {"%%"}, {}},
        {"Sass", {"sass"}, {}, CBlock, CLine, {}},
        {"Stylus", {"styl"}, {}, CBlock, CLine, {}},
        {"PostCSS", {"pcss", "postcss"}, {}, CBlock, {}, {}},
        {"Handlebars", {"hbs", "handlebars", "mustache"}, {}, {{"{{!--", "--}}"}, {"{{!", "}}"}, {"<!--", "-->"}}, {}, {}},
        {"Jinja", {"j2", "jinja", "jinja2"}, {}, {{"{#", "#}"}}, {}, {}},
        {"Twig", {"twig"}, {}, {{"{#", "#}"}}, {}, {}},
        {"Pug", {"pug", "jade"}, {}, {}, {"//"}, {}},
        {"SVG", {"svg"}, {}, Xml, {}, {}},
        {"WiX", {"wxs", "wxi", "wxl"}, {}, Xml, {}, {}},
        {"reStructuredText", {"rst"}, {}, {}, {".."}, {}},
        {"AsciiDoc", {"adoc", "asciidoc"}, {}, {{"////", "////"}}, CLine, {}},
        {"Org", {"org"}, {}, {}, {"#"}, {}},
        {"Properties", {"properties"}, {}, {}, {"#", "!"}, {}},
        {"Dotenv", {"env"}, {".env", ".env.example", ".env.local"}, {}, Hash, {}},
        {"EditorConfig", {}, {".editorconfig"}, {}, {"#", ";"}, {}},
        {"Gettext", {"po", "pot"}, {}, {}, Hash, {}},
        {"Vim Script", {"vim"}, {".vimrc", "_vimrc", ".gvimrc"}, {}, {"\""}, {}},
        {"Yacc", {"y", "yy", "ypp"}, {}, CBlock, CLine, {}},
        {"Lex", {"l", "lex"}, {}, CBlock, CLine, {}},
        {"SWIG", {"swg", "swig"}, {}, CBlock, CLine, {}},
        {"Nginx", {}, {"nginx.conf"}, {}, Hash, {}},
        {"Squirrel", {"nut"}, {}, CBlock, {"//", "#"}, {}},
        {"Pony", {"pony"}, {}, CBlock, CLine, {}},
        {"Ballerina", {"bal"}, {}, {}, CLine, {}},
        {"Hare", {"ha"}, {}, {}, CLine, {}},
        {"Chapel", {"chpl"}, {}, CBlock, CLine, {}},
        {"Zig Object Notation", {"zon"}, {}, {}, CLine, {}},
        {"ActionScript", {"as"}, {}, CBlock, CLine, {}},
        {"AutoHotkey", {"ahk"}, {}, CBlock, Semi, {}},
        {"Pkl", {"pkl"}, {}, CBlock, CLine, {}},
        {"Tera", {"tera"}, {}, {{"{#", "#}"}}, {}, {}},
        {"Stan", {"stan"}, {}, CBlock, CLine, {}},
        {"Sed", {"sed"}, {}, {}, Hash, {"sed"}},
    };
}

// Names, script names and interpreters that belong to rows of the first table.
struct Supplement
{
    // Must equal the name of a row already in the table. AddLanguageRows() passes over a name it
    // can't find without reporting it, so a misspelling loses the whole entry.
    const char *row;
    Words fileNames;
    Words interpreters;
    // Defaulted so that entries can leave it out. Only C++ uses it, for "inc", which
    // ContentRules() also covers: a file of that extension whose head shows "<?php" is PHP, and
    // one without a known sign stays C++.
    Words extensions = {};
};

// Built once, on the first call, and kept until the program ends, so the reference stays valid.
const std::vector<Supplement> &Supplements()
{
    static const std::vector<Supplement> s{
        {"Shell", {".bashrc", ".bash_profile", ".bash_login", ".bash_logout", ".bash_aliases", ".profile", ".zshrc",
                   ".zprofile", ".zshenv", ".zlogin", ".zlogout", ".kshrc", ".mkshrc", "PKGBUILD", "APKBUILD"}, {}},
        {"Ruby", {"Vagrantfile", "Podfile", "Fastfile", "Appfile", "Guardfile", "Brewfile", "Berksfile", "Capfile",
                  "Dangerfile", "Steepfile", "Puppetfile"}, {"jruby", "truffleruby"}},
        {"Groovy", {"Jenkinsfile"}, {}},
        {"Dockerfile", {"Containerfile"}, {}},
        {"JavaScript", {}, {"deno", "bun"}},
        {"TypeScript", {}, {"ts-node", "tsx"}},
        {"Python", {"SConstruct", "SConscript"}, {"pypy"}},
        {"Makefile", {"BSDmakefile"}, {"gmake"}},
        {"C++", {}, {}, {"inc"}},
    };
    return s;
}

// The literal syntax of the rows, by name.
std::map<std::string, LexicalSyntax, std::less<>> MakeSyntaxes()
{
    // The transparent comparison lets SyntaxOf() and HasSyntax() search with a string_view,
    // without building a std::string for each lookup.
    std::map<std::string, LexicalSyntax, std::less<>> m;
    // Stores a copy of the syntax under each name. Changing the variable afterwards leaves stored
    // copies alone, which the Ruby and Crystal steps rely on, and a name given again takes the
    // syntax of the last call.
    const auto set = [&](std::initializer_list<const char *> names, const LexicalSyntax &syntax) {
        for (const char *name : names)
            m[name] = syntax;
    };
    LexicalSyntax c;
    c.quotes = CQuotes;
    set({"C", "Objective-C", "GLSL", "HLSL", "Metal", "OpenCL", "Device Tree", "Protocol Buffers", "FlatBuffers",
         "Solidity", "Vala", "Haxe", "Arduino", "Objective-J", "Yacc", "Lex", "SWIG", "Squirrel", "Pony", "Chapel",
         "Apex", "ActionScript", "Stan", "Thrift", "Bicep", "Pkl"},
        c);
    LexicalSyntax cpp;
    cpp.quotes = CppQuotes;
    set({"C++", "Objective-C++", "CUDA"}, cpp);
    LexicalSyntax csharp;
    // The verbatim forms use D instead of E: a backslash is plain text in them, so @"C:\" is
    // complete, and a quote is written twice. The @$" form needs its own rule because the $ parts
    // the @ from the quote. The $@" form needs none, as its @" is met one character later.
    csharp.quotes = {{"\"\"\"", "\"\"\"", M}, {"@\"", "\"", D | M}, {"@$\"", "\"", D | M}, {"\"", "\"", E}, {"'", "'", E | S}};
    set({"C#"}, csharp);
    LexicalSyntax java;
    java.quotes = {{"\"\"\"", "\"\"\"", E | M}, {"\"", "\"", E}, {"'", "'", E | S}};
    set({"Java"}, java);
    LexicalSyntax script;
    script.quotes = ScriptQuotes;
    set({"JavaScript", "TypeScript", "QML", "Vue", "Svelte", "Razor", "ReasonML", "ReScript", "Jsonnet", "Nextflow",
         "Typst", "Odin"},
        script);
    LexicalSyntax go;
    // Go's backquoted strings span lines and know no escapes, so a backslash just before the
    // closing backquote doesn't keep the string open.
    go.quotes = {{"`", "`", M}, {"\"", "\"", E}, {"'", "'", E | S}};
    set({"Go"}, go);
    LexicalSyntax rust;
    // Rust block comments nest: one opened inside another must be closed before the outer one can
    // end. Without this the outer comment would stop at the first closing marker and its remaining
    // lines would count as code.
    rust.nestedComments = true;
    // The raw forms end only at a quote followed by as many # marks as they opened with: r#"say
    // "hi""# is one literal although it holds quotes. S on the apostrophe suits lifetimes such as
    // 'a, which are never closed.
    rust.quotes = {{"br", "\"", QuoteHashed | M}, {"r", "\"", QuoteHashed | M}, {"\"", "\"", E | M}, {"'", "'", E | S}};
    set({"Rust"}, rust);
    LexicalSyntax kotlin;
    kotlin.nestedComments = true;
    // The triple-quoted form has no E because a backslash is ordinary text there, unlike in the
    // one-line string after it.
    kotlin.quotes = {{"\"\"\"", "\"\"\"", M}, {"\"", "\"", E}, {"'", "'", E | S}};
    set({"Kotlin", "Scala"}, kotlin);
    LexicalSyntax swift;
    swift.nestedComments = true;
    // The two #-delimited forms carry no E, since a plain backslash escapes nothing in them:
    // #"C:\"# is complete. The ordinary forms after them do take escapes.
    swift.quotes = {{"", "\"\"\"", QuoteHashed | M}, {"", "\"", QuoteHashed}, {"\"\"\"", "\"\"\"", E | M}, {"\"", "\"", E}};
    set({"Swift"}, swift);
    LexicalSyntax dart;
    dart.quotes = {{"\"\"\"", "\"\"\"", E | M}, {"'''", "'''", E | M}, {"\"", "\"", E}, {"'", "'", E}};
    set({"Dart", "Groovy"}, dart);
    LexicalSyntax nestedC;
    nestedC.nestedComments = true;
    nestedC.quotes = {{"`", "`", M}, {"\"", "\"", E | M}, {"'", "'", E | S}};
    set({"D"}, nestedC);
    LexicalSyntax wgsl;
    // WGSL has no string or character literals, so nesting is all there is to set.
    wgsl.nestedComments = true;
    set({"WGSL"}, wgsl);
    LexicalSyntax zig;
    // A Zig multiline string marks each of its lines with two backslashes and has no closing
    // quote, so the end of the line closes the rule. A comment marker further along such a line is
    // text.
    zig.quotes = {{"\\\\", "\n", 0}, {"\"", "\"", E}, {"'", "'", E | S}};
    set({"Zig", "Zig Object Notation", "Hare", "Gleam", "Ballerina"}, zig);
    LexicalSyntax php;
    php.quotes = {{"\"", "\"", E | M}, {"'", "'", E | M}, {"`", "`", E | M}};
    set({"PHP"}, php);
    LexicalSyntax css;
    css.quotes = PlainQuotes;
    set({"CSS", "SCSS", "Less", "Sass", "Stylus", "PostCSS"}, css);
    LexicalSyntax ml;
    ml.nestedComments = true;
    ml.quotes = MlQuotes;
    set({"OCaml", "Coq", "Standard ML", "Wolfram"}, ml);
    // Starts from the ML syntax to keep its nested comments; only the quotes are replaced.
    LexicalSyntax fsharp = ml;
    fsharp.quotes = {{"\"\"\"", "\"\"\"", M}, {"@\"", "\"", D | M}, {"\"", "\"", E | M}, {"'", "'", E | S}};
    set({"F#"}, fsharp);
    LexicalSyntax haskell;
    haskell.nestedComments = true;
    haskell.quotes = {{"\"", "\"", E}, {"'", "'", E | S}};
    set({"Haskell", "Elm", "PureScript", "Idris", "Agda", "Dhall", "Lean"}, haskell);
    LexicalSyntax basic;
    basic.quotes = BasicQuotes;
    // Basic keywords ignore case, so the single lower-case "rem" below also covers REM and Rem.
    basic.caseInsensitiveComments = true;
    basic.lexicalLineComments = {"'", "rem"};
    set({"Visual Basic", "VBScript", "Visual Basic 6"}, basic);
    LexicalSyntax python;
    python.quotes = PythonQuotes;
    python.statementDocStrings = true;
    set({"Python", "Cython", "Bazel", "Starlark", "Mojo", "GDScript"}, python);
    LexicalSyntax meson;
    meson.quotes = {{"'''", "'''", M}, {"'", "'", E}};
    set({"Meson"}, meson);
    LexicalSyntax shell;
    shell.quotes = ShellQuotes;
    // In the shell a # starts a comment only where a word could start: "echo a#b" prints a#b, and
    // ${#name} is a length. Taking every # for a comment would cut such lines short.
    shell.lineCommentPlace = LineCommentPlace::WordStart;
    set({"Shell", "Fish", "C Shell", "Nushell"}, shell);
    LexicalSyntax ruby;
    ruby.quotes = {{"\"", "\"", E | M}, {"'", "'", E | M}, {"`", "`", E | M}};
    set({"Crystal"}, ruby); // Crystal has no =begin blocks
    // Added only after Crystal's copy has been stored, so that Ruby alone gets it. Moved above
    // that call, it would apply to Crystal as well.
    ruby.lineStartComments = {{"=begin", "=end"}};
    set({"Ruby"}, ruby);
    LexicalSyntax perl;
    perl.quotes = {{"\"", "\"", E | M}, {"'", "'", E | M}};
    // $#list is the last index of a Perl array, so a # right after a dollar sign starts no
    // comment.
    perl.lineCommentPlace = LineCommentPlace::NotAfterDollar;
    // Taken over for the quotes and the comment place, before Perl's own block rule is added. Raku
    // sets its block rule itself further down.
    LexicalSyntax raku = perl;
    // A Perl documentation block may open with any command, such as =head1 or =pod, hence the bare
    // "=" as opener, but it ends only at =cut.
    perl.lineStartComments = {{"=", "=cut"}};
    set({"Perl"}, perl);
    // Raku's Pod has no =cut: a block runs from =begin to its =end.
    raku.lineStartComments = {{"=begin", "=end"}};
    set({"Raku"}, raku);
    LexicalSyntax escapedMulti;
    escapedMulti.quotes = {{"\"", "\"", E | M}, {"'", "'", E | M}};
    set({"R", "AWK", "Tcl", "CoffeeScript", "Janet", "Sed"}, escapedMulti);
    LexicalSyntax elixir;
    elixir.quotes = {{"\"\"\"", "\"\"\"", E | M}, {"'''", "'''", E | M}, {"\"", "\"", E | M}, {"'", "'", E | M}};
    // Elixir writes its documentation as strings given to these attributes, so the attribute
    // before a string is what tells documentation from data.
    elixir.docPrefixes = {"@moduledoc", "@typedoc", "@doc"};
    set({"Elixir"}, elixir);
    LexicalSyntax julia;
    julia.nestedComments = true;
    julia.quotes = {{"\"\"\"", "\"\"\"", E | M}, {"\"", "\"", E | M}, {"'", "'", E | S}};
    set({"Julia"}, julia);
    LexicalSyntax nim;
    nim.nestedComments = true;
    nim.quotes = {{"\"\"\"", "\"\"\"", M}, {"\"", "\"", E}, {"'", "'", E | S}};
    set({"Nim"}, nim);
    LexicalSyntax powershell;
    // Here-strings end at a quote followed by @, so single quote marks inside them are text. Their
    // openers come first in the list.
    powershell.quotes = {{"@\"", "\"@", M}, {"@'", "'@", M}, {"\"", "\"", D | M}, {"'", "'", D | M}};
    set({"PowerShell"}, powershell);
    LexicalSyntax nix;
    nix.quotes = {{"''", "''", M}, {"\"", "\"", E | M}};
    set({"Nix"}, nix);
    LexicalSyntax toml;
    // TOML's single-quoted literals take no escapes, in the one-line or the triple form: 'C:\' is
    // complete. The double-quoted ones do take them.
    toml.quotes = {{"\"\"\"", "\"\"\"", E | M}, {"'''", "'''", M}, {"\"", "\"", E}, {"'", "'", 0}};
    set({"TOML"}, toml);
    LexicalSyntax json;
    json.quotes = DoubleQuotes;
    set({"JSON", "JSON5", "HCL", "GraphQL", "Cap'n Proto", "Prisma", "Rego", "Q#", "Slint", "OpenSCAD", "Verilog",
         "SystemVerilog", "GN", "Bicep", "Ninja", "Just", "qmake", "Nginx"},
        json);
    LexicalSyntax sql;
    sql.quotes = SqlQuotes;
    set({"SQL"}, sql);
    LexicalSyntax pascal;
    pascal.quotes = PascalQuotes;
    set({"Pascal"}, pascal);
    LexicalSyntax lua;
    // Lua's long brackets may hold any number of equals signs, and the closer must have as many:
    // [==[ a ]] b ]==] ends at the last bracket pair and not at the first.
    lua.quotes = {{"[", "]", QuoteLongBracket | M}, {"\"", "\"", E}, {"'", "'", E}};
    // The same brackets straight after this marker make a block comment in place of a line
    // comment. CMake works alike with its # below.
    lua.longBracketComment = "--";
    set({"Lua"}, lua);
    LexicalSyntax cmake;
    cmake.quotes = {{"[", "]", QuoteLongBracket | M}, {"\"", "\"", E | M}};
    cmake.longBracketComment = "#";
    set({"CMake"}, cmake);
    LexicalSyntax doubled;
    doubled.quotes = {{"\"", "\"", D}, {"'", "'", D | S}};
    set({"Ada", "VHDL", "Fortran", "Fortran Legacy", "COBOL"}, doubled);
    LexicalSyntax lisp;
    lisp.nestedComments = true;
    // The apostrophe has no rule: in Lisp 'x quotes the form that follows and nothing closes it,
    // so a rule for it would swallow code up to the next apostrophe.
    lisp.quotes = {{"\"", "\"", E | M}};
    set({"Clojure", "Emacs Lisp", "Common Lisp", "Scheme", "Racket", "Fennel"}, lisp);
    LexicalSyntax erlang;
    erlang.quotes = {{"\"", "\"", E | M}};
    set({"Erlang"}, erlang);
    LexicalSyntax matlab;
    // Only the double quote opens a literal here. An apostrophe can be the transpose operator, as
    // in A', with no partner to close it.
    matlab.quotes = {{"\"", "\"", D}};
    set({"MATLAB", "Octave"}, matlab);
    LexicalSyntax prolog;
    // Prolog accepts both ways of writing a quote inside a quoted item, escaped or doubled, so
    // both flags are set.
    prolog.quotes = {{"\"", "\"", E | D}, {"'", "'", E | D}};
    set({"Prolog"}, prolog);
    LexicalSyntax puppet;
    puppet.quotes = {{"\"", "\"", E | M}, {"'", "'", E | M}};
    set({"Puppet"}, puppet);
    LexicalSyntax lineStart;
    // For formats where a marker counts only at the start of a line. In a Dockerfile, "RUN echo a
    // # b" passes the # on to the shell, so the line is an instruction and holds no Dockerfile
    // comment.
    lineStart.lineCommentPlace = LineCommentPlace::LineStart;
    set({"INI", "Dockerfile", "Properties", "Dotenv", "EditorConfig", "Org", "Gettext",
         "reStructuredText", "Mermaid", "Vim Script", "Kconfig"},
        lineStart);
    LexicalSyntax wordStart;
    // YAML needs white space before a # that follows other text: in "color: a#b" the value is a#b.
    wordStart.lineCommentPlace = LineCommentPlace::WordStart;
    set({"YAML"}, wordStart);
    LexicalSyntax batch;
    batch.lineCommentPlace = LineCommentPlace::LineStart;
    batch.caseInsensitiveComments = true;
    batch.lexicalLineComments = {"@rem", "rem", "::"};
    set({"Batch"}, batch);
    LexicalSyntax wat;
    wat.nestedComments = true;
    wat.quotes = DoubleQuotes;
    set({"WebAssembly Text", "XQuery"}, wat);
    LexicalSyntax smalltalk;
    smalltalk.quotes = {{"'", "'", D | M}};
    set({"Smalltalk"}, smalltalk);
    set({"HTML", "XML", "Markdown", "SVG", "WiX", "Makefile", "Handlebars", "Jinja", "Twig", "Tera", "Pug",
         "Qt Linguist", "AsciiDoc", "Linker Script", "Autoconf", "Automake", "BibTeX", "TeX", "Assembly",
         "GNU Assembly", "LLVM IR", "Forth", "TLA+", "PlantUML", "Mermaid", "Cabal", "AutoHotkey"},
        LexicalSyntax());
    // The names set with a plain LexicalSyntax() get from SyntaxOf() just what an absent name
    // would get. Listing them makes HasSyntax() answer true, which tells a language considered and
    // found plain from a forgotten one.
    return m;
}

} // namespace

// Meant to run once per table: it appends without looking for rows already there, so a second call
// would double them. Appending can also move the vector's storage, so pointers to rows taken
// before the call must not be used after it.
void AddLanguageRows(std::vector<LanguageDefinition> &table)
{
    // The values follow the field order of LanguageDefinition. The last one leaves the row without
    // a comment family.
    for (const Row &r : MoreRows())
        table.push_back({r.name, r.extensions, r.fileNames, r.blocks, r.lines, r.interpreters, std::nullopt});
    // Adds to the lists of existing rows and replaces nothing: Ruby keeps its own interpreters and
    // gains "jruby" and "truffleruby" after them.
    for (const Supplement &s : Supplements()) {
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&](const LanguageDefinition &d) { return std::strcmp(d.name, s.row) == 0; });
        if (row == table.end())
            continue;
        row->fileNames.insert(row->fileNames.end(), s.fileNames.begin(), s.fileNames.end());
        row->interpreters.insert(row->interpreters.end(), s.interpreters.begin(), s.interpreters.end());
        row->extensions.insert(row->extensions.end(), s.extensions.begin(), s.extensions.end());
    }
}

// Never fails: a name without an entry, or a null name, gets the default syntax. The map is built
// on the first call, and the reference stays valid until the program ends, so callers may keep it.
const LexicalSyntax &SyntaxOf(const LanguageDefinition &language)
{
    static const std::map<std::string, LexicalSyntax, std::less<>> syntaxes = MakeSyntaxes();
    static const LexicalSyntax none;
    const auto it = syntaxes.find(std::string_view(language.name ? language.name : ""));
    return it == syntaxes.end() ? none : it->second;
}

// Tells whether a language has an entry at all, which SyntaxOf() can't show, as it answers a
// missing one with a default. The name must not be null here.
bool HasSyntax(const LanguageDefinition &language)
{
    static const std::map<std::string, LexicalSyntax, std::less<>> syntaxes = MakeSyntaxes();
    return syntaxes.contains(std::string_view(language.name));
}

namespace {

// Which of several languages a shared extension's file holds: the first alternative any of whose
// signs the head shows, else the default. A sign starting with "\n" must start a line.
struct Alternative
{
    // Must be the name of a row in the table; RowNamed() turns any other into nullptr, which
    // LanguageOfContent() would pass on.
    const char *row;
    // Plain substrings, compared with case and sought in the raw text, so one inside a comment or
    // a string counts too. Write line starts as "\n" alone, because CRs are removed before the
    // search.
    Words signs;
};

struct ContentRule
{
    // In lower case and without the dot. RuleOf() ignores case, but ContentDecidedRows() compares
    // this spelling exactly.
    const char *extension;
    const char *defaultRow;
    // Order is priority: a single sign of an earlier alternative beats any number of signs of a
    // later one.
    std::vector<Alternative> alternatives;
};

const std::vector<ContentRule> &ContentRules()
{
    // Several rules name their default as the first alternative too, which lets its signs win over
    // the later ones. An "m" file with a line starting "#import" and another starting "if " is
    // Objective-C; without that first alternative the "if " would make it MATLAB. Likewise an "h"
    // file with both @interface and std:: is Objective-C, as that stands before C++.
    static const std::vector<ContentRule> rules{
        {"h", "C",
         {{"Objective-C", {"@interface", "@implementation", "@protocol", "\n#import", "@property", "NS_ASSUME_NONNULL"}},
          {"C++", {"\nclass ", "\nnamespace ", "template <", "template<", "public:", "private:", "protected:", "std::",
                   "constexpr ", "nullptr", "\n#include <iostream>", "\n#include <string>", "\n#include <vector>",
                   "\n#include <memory>", "\n#include <Q", "virtual ", "\nusing "}}}},
        {"m", "Objective-C",
         {{"Objective-C", {"\n#import", "\n#include", "@interface", "@implementation", "@end"}},
          {"MATLAB", {"\n%", "\nfunction ", "\nfunction[", "\nend\n", "\nclassdef ", "disp(", "fprintf(", "zeros(",
                      "\nif ", "\nfor "}}}},
        {"pp", "Pascal",
         {{"Pascal", {"\nunit ", "\nprogram ", "\nlibrary ", "\nbegin", "\nend.", "\nprocedure ", "\nfunction ",
                      "{$", "\ninterface", "\nimplementation", "\nuses "}},
          {"Puppet", {"\nclass ", "\ndefine ", "\nnode ", "=> ", "\ninclude ", "ensure ", "$::", "\nfile {",
                      "\npackage {", "\nservice {"}}}},
        {"ts", "TypeScript", {{"Qt Linguist", {"<!DOCTYPE TS", "\n<TS ", "\n<TS>", "<?xml"}}}},
        {"cls", "Visual Basic",
         {{"Visual Basic", {"VERSION 1.0 CLASS", "Attribute VB_"}},
          {"TeX", {"\\ProvidesClass", "\\NeedsTeXFormat", "\\LoadClass", "\n%", "\n\\"}},
          {"Apex", {"public class", "global class", "private class", "with sharing", "without sharing", "@isTest",
                    "public virtual class", "public abstract class"}}}},
        {"inc", "C++",
         {{"PHP", {"<?php", "\n<?"}},
          {"Pascal", {"{$", "\nprocedure ", "\nfunction ", "\nbegin", "\nconst", "\ntype", "\nvar"}},
          {"Assembly", {"\n%macro", "\n%define", "\n;", "\n\tdb ", " equ "}}}},
        {"v", "Verilog",
         {{"Coq", {"\nRequire ", "\nTheorem ", "\nLemma ", "\nProof.", "\nQed.", "\nDefinition ", "\nInductive ",
                   "\nFixpoint ", "\nFrom ", "\nModule "}},
          {"Verilog", {"\nmodule ", "endmodule", "\n`timescale", "always @", "\n`include"}}}},
        {"pl", "Perl",
         {{"Perl", {"use strict", "use warnings", "\nmy ", "\nsub ", "\npackage ", "#!/usr/bin/perl", "#!/usr/bin/env perl"}},
          {"Prolog", {"\n:- ", "\n:-", ") :-", ":- module", ":- use_module"}}}},
        {"fs", "F#",
         {{"F#", {"\nlet ", "\nmodule ", "\nopen ", "\nnamespace ", "\ntype "}},
          {"GLSL", {"\n#version", "gl_FragColor", "\nuniform ", "\nprecision ", "\nin vec", "\nout vec",
                    "\nvoid main"}}}},
    };
    return rules;
}

// A linear search by exact name that gives the table's own row, or nullptr when no row has the
// name.
const LanguageDefinition *RowNamed(const char *name)
{
    for (const LanguageDefinition &row : LanguageDefinitions()) {
        if (std::strcmp(row.name, name) == 0)
            return &row;
    }
    return nullptr;
}

// Expects a bare file name. With folders in front, the test below could not recognise a name that
// starts with its only dot.
const ContentRule *RuleOf(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // No dot gives -1 and a leading dot gives 0; neither leaves an extension, so ".h" has no rule.
    // "a.b.H" has its last dot at 3, leaves "H" and finds the rule for "h".
    if (dot <= 0)
        return nullptr;
    const QStringView extension = fileName.mid(dot + 1);
    for (const ContentRule &rule : ContentRules()) {
        if (extension.compare(QLatin1String(rule.extension), Qt::CaseInsensitive) == 0)
            return &rule;
    }
    return nullptr;
}

} // namespace

// When this is false, LanguageOfContent() goes by the name alone and ignores the head, so the file
// need not be read to find its language.
bool IsContentDecided(QStringView fileName)
{
    return RuleOf(fileName) != nullptr;
}

// Gives the rule's own spelling and not the file's: "Foo.H" yields "h", which can be passed to
// ContentDecidedRows() as it is. nullptr when no rule applies.
const char *ContentDecidedExtension(QStringView fileName)
{
    const ContentRule *rule = RuleOf(fileName);
    return rule ? rule->extension : nullptr;
}

std::vector<const char *> ContentDecidedExtensions()
{
    std::vector<const char *> e;
    for (const ContentRule &rule : ContentRules())
        e.push_back(rule.extension);
    return e;
}

// The rows a file of this extension can end up in, the default first and each name once: "h" gives
// C, Objective-C, C++, and "m" gives Objective-C, MATLAB. Empty for an extension without a rule.
std::vector<const char *> ContentDecidedRows(const char *extension)
{
    std::vector<const char *> rows;
    for (const ContentRule &rule : ContentRules()) {
        if (std::strcmp(rule.extension, extension) != 0)
            continue;
        rows.push_back(rule.defaultRow);
        for (const Alternative &a : rule.alternatives) {
            // Compares the text and not the pointers, since equal string literals need not share
            // an address. This drops a default that is repeated among the alternatives.
            if (std::find_if(rows.begin(), rows.end(), [&](const char *r) { return std::strcmp(r, a.row) == 0; })
                == rows.end())
                rows.push_back(a.row);
        }
    }
    return rows;
}

// May return nullptr, either from the lookup by name or when a rule names a row the table lacks.
const LanguageDefinition *LanguageOfContent(QStringView fileName, QByteArrayView head)
{
    const ContentRule *rule = RuleOf(fileName);
    if (!rule)
        return LanguageOfFileName(fileName);
    // A line start before the first line too; CR LF lines as LF ones.
    std::string text = "\n";
    // Room for the added line start and the whole head, so the loop never reallocates.
    text.reserve(size_t(head.size()) + 1);
    // The smaller of the two sizes, because first() must not be asked for more bytes than the view
    // holds. Signs beyond ContentHeadSize have no effect. A CR without an LF is dropped as well
    // and starts no line.
    for (const char c : head.first(std::min<qsizetype>(head.size(), ContentHeadSize)))
        if (c != '\r')
            text.push_back(c);
    // The first sign found decides, with no weighing of matches. For an "h" file that begins
    // "#include <vector>", no Objective-C sign fits, then "\n#include <vector>" matches thanks to
    // the added line start, and the result is C++.
    for (const Alternative &a : rule->alternatives) {
        for (const char *sign : a.signs) {
            if (text.find(sign) != std::string::npos)
                return RowNamed(a.row);
        }
    }
    // Also the answer for an empty file, whose text is the added line start alone and matches no
    // sign: an empty "h" file is C.
    return RowNamed(rule->defaultRow);
}
