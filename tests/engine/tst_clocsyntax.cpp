// The table's comment syntax against cloc's published language list: for every extension cloc
// gives to one language, the markers of our row and of cloc's language agree, except where a
// difference below says why ours is right (or cloc's filter is no comment syntax at all).
#include "LanguageTable.h"
#include "LexicalSyntax.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Known differences: our row, cloc's language, the marker as cloc or we write it ("*": any), and why.
struct Difference
{
    // Compared with the row's name by qstrcmp, so upper and lower case must match the table's
    // spelling.
    const char *row;
    const char *against;
    // A block pair is written as its opening and closing marker with one blank between, the form
    // that ParseExplanation and OurMarkers build. For a row with caseInsensitiveComments it must
    // be lower case, because both sides are folded before the lookup.
    const char *marker;
    // For the reader; the lookup does not use it.
    const char *why;
};

// An entry excuses its marker in both directions: cloc has it and we lack it, as with VHDL's `//`,
// or we have it and cloc lacks it, as with INI's `#`.
constexpr Difference KnownDifferences[] = {
    {"Scala", "Scheme", "*", "`.sc` is a Scala worksheet or script (Ammonite, Mill); cloc reads Scheme"},
    {"INI", "INI", "#", "configparser, systemd and git's config files take `#` comments too"},
    {"VHDL", "VHDL", "//", "`//` is no VHDL comment; VHDL-2008 adds only `/* */`"},
    {"Clojure", "Clojure", "#_", "`#_` discards the next form, not the rest of the line"},
    {"Emacs Lisp", "Lisp", "#| |#", "`#| |#` is Common Lisp's; cloc folds Emacs Lisp into Lisp"},
    {"Assembly", "Assembly", "*", "cloc's Assembly merges the markers of many assemblers' dialects"},
    {"GNU Assembly", "Assembly", "*", "cloc's Assembly merges the markers of many assemblers' dialects"},
    {"WebAssembly Text", "WebAssembly", "(; ;)", "block comments of the WebAssembly text format, which cloc leaves out"},
    {"CoffeeScript", "CoffeeScript", "### ###", "CoffeeScript's block comments, which cloc leaves out"},
    {"Scheme", "Scheme", "#| |#", "R7RS block comments, which cloc leaves out"},
    {"Racket", "Racket", "#| |#", "Racket's block comments, which cloc leaves out"},
    {"Prolog", "Prolog", "//", "`//` is integer division in Prolog"},
    {"Handlebars", "Mustache", "*", "cloc's Mustache row knows no comments; `{{!-- --}}` and HTML's are ours"},
    {"Gettext", "PO File", "*", "cloc keeps `#,` flag lines as code; to a reader they are comments"},
    {"Batch", "DOS Batch", "@rem", "`@REM` is REM that is not echoed, which cloc leaves out"},
    {"Lex", "lex", "//", "the C sections of a Lex file take C's line comments"},
    {"ReasonML", "ReasonML", "//", "Reason's line comments, which cloc leaves out"},
    {"AutoHotkey", "AutoHotkey", "/* */", "AutoHotkey's block comments, which cloc leaves out"},
};

// Row, cloc language and marker must all match, so an exception for one cloc language does not
// carry over to another language that the same row meets.
bool IsKnownDifference(const char *row, const QString &against, const QString &marker)
{
    for (const Difference &d : KnownDifferences) {
        if (qstrcmp(d.row, row) == 0 && against == QLatin1String(d.against)
            && (qstrcmp(d.marker, "*") == 0 || marker == QLatin1String(d.marker)))
            return true;
    }
    return false;
}

// cloc's markers for one language: line markers, and block pairs written "open close". Empty when
// a filter is not plain comment syntax (cloc's own functions for docstrings, Haskell, OCaml...).
struct ClocSyntax
{
    QSet<QString> markers;
    // One filter that ParseExplanation cannot read as a marker clears this, and the test then
    // passes over the language whatever markers were collected.
    bool comparable = true;
};

// Turns an escaped pattern into the literal marker by dropping the backslash before each escaped
// character: `\/\/` becomes `//`, and `\\` becomes a single backslash.
QString Unescape(QString pattern)
{
    static const QRegularExpression escaped(QStringLiteral(R"(\\(.))"));
    return pattern.replace(escaped, QStringLiteral("\\1"));
}

// Reads the filter lines of one language. Empty text gives no markers but stays comparable, so a
// language without filters is held to have no comments and each marker of our row then shows up as
// a difference.
ClocSyntax ParseExplanation(const QString &text)
{
    ClocSyntax syntax;
    const auto addLine = [&](QString marker) {
        marker = Unescape(marker);
        // (a|b): two markers.
        if (marker.startsWith(u'(') && marker.endsWith(u')') && marker.contains(u'|')) {
            // `(#|;)` has five characters; the middle three, `#|;`, split into the markers `#` and
            // `;`. The pattern was unescaped first, so the parts are already literal.
            for (const QString &part : marker.mid(1, marker.size() - 2).split(u'|'))
                syntax.markers.insert(part);
        } else {
            syntax.markers.insert(marker);
        }
    };
    for (const QString &line : text.split(u'\n')) {
        const QStringList parts = line.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // Also passes over the empty piece after the last line end.
        if (parts.size() < 2 || parts[0] != u"filter")
            continue;
        const QString &filter = parts[1];
        const QStringList args = parts.mid(2);
        // A remove_matches pattern that does not start with `^\s*` falls through to the last
        // branch and makes the language incomparable.
        if (filter == u"remove_matches" && !args.isEmpty() && args[0].startsWith(u"^\\s*")) {
            // Without this check the blank-line filter `^\s*$` would leave a marker `$`. The
            // prefix `^\s*` is four characters long, hence mid(4): `^\s*#` gives `#`.
            if (args[0] != u"^\\s*$") // blank lines, not a comment
                addLine(args[0].mid(4));
        } else if (filter == u"remove_inline" && !args.isEmpty() && args[0].endsWith(u".*$")) {
            // Cuts the three characters `.*$`, so `#.*$` gives `#`. A marker already found by
            // remove_matches merges with it in the set.
            addLine(args[0].chopped(3));
        } else if (filter == u"remove_between_general" && args.size() == 2) {
            // These two arguments are taken as they stand, without Unescape.
            syntax.markers.insert(args[0] + u' ' + args[1]);
        } else if (filter == u"call_regexp_common" && args.value(0) == u"C") {
            syntax.markers.insert(QStringLiteral("/* */"));
        } else if (filter == u"call_regexp_common" && args.value(0) == u"C++") {
            syntax.markers << QStringLiteral("/* */") << QStringLiteral("//");
        } else if (filter != u"rm_comments_in_strings") {
            // rm_comments_in_strings adds no marker and does no harm to the comparison; any other
            // filter may remove text that a set of markers cannot describe.
            syntax.comparable = false;
        }
    }
    return syntax;
}

// cloc's language definitions, written out in one run: each language's filter lines, and the
// extensions that name exactly one language (cloc decides the others by content, as we do).
struct ClocLanguages
{
    QMap<QString, QString> filters;
    // Keys are lower case, as the table's extensions are, and carry no `*.` or dot of their own
    // making: they are the text after `extension `.
    QMap<QString, QString> languageOfExtension;
};

// Returns empty maps when cloc cannot be run, fails or writes no readable file; the caller's size
// check turns that into a test failure.
ClocLanguages ReadClocLanguages(const QString &cloc)
{
    ClocLanguages result;
    // The directory and the language file in it are removed when the function returns, so
    // everything must be read before that.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("languages.txt"));
    QProcess process;
    process.start(cloc, {u"--write-lang-def=" + file});
    // Waits up to two minutes. The wait also returns false when the process did not start.
    if (!dir.isValid() || !process.waitForFinished(120000) || process.exitCode() != 0)
        return result;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return result;
    // Collects all languages of an extension first, because whether it is ambiguous is known only
    // after the whole file has been read.
    QMap<QString, QStringList> languagesOfExtension;
    QString language;
    for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n')) {
        // A line without indentation names the language for the indented lines below it. An empty
        // line lands here too and clears the name.
        if (!line.startsWith(u' ')) {
            language = line.trimmed();
        } else if (line.trimmed().startsWith(u"filter ")) {
            result.filters[language] += line.trimmed() + u'\n';
        } else if (line.trimmed().startsWith(u"extension ")) {
            // The ten characters of `extension ` are cut off. Lower case joins spellings such as
            // `.X` and `.x`: if they belong to two languages, the extension counts as ambiguous
            // and is left out below.
            QStringList &languages = languagesOfExtension[line.trimmed().mid(10).toLower()];
            if (!languages.contains(language))
                languages << language;
        }
    }
    for (auto it = languagesOfExtension.cbegin(); it != languagesOfExtension.cend(); ++it) {
        if (it.value().size() == 1)
            result.languageOfExtension.insert(it.key(), it.value().first());
    }
    return result;
}

// Our row's markers as cloc writes them, Lua's level-marked forms for each level cloc lists.
QSet<QString> OurMarkers(const LanguageDefinition &row, const QSet<QString> &cloc)
{
    // Gathers the markers from both the row and its LexicalSyntax, since either may hold some of
    // them.
    QSet<QString> markers;
    for (const char *m : row.lineComments)
        markers.insert(QLatin1String(m));
    const LexicalSyntax &syntax = SyntaxOf(row);
    for (const char *m : syntax.lexicalLineComments)
        markers.insert(QLatin1String(m));
    for (const CommentPair &b : row.blockComments)
        markers.insert(QLatin1String(b.open) + u' ' + QLatin1String(b.close));
    for (const CommentPair &b : syntax.lineStartComments)
        markers.insert(QLatin1String(b.open) + u' ' + QLatin1String(b.close));
    if (syntax.longBracketComment) {
        // `--[==[ ]==]` captures `--`, `==` and `==`. The marker is accepted when the first part
        // is the row's own and both levels are equally long; `--[[ ]]` is the level with no `=`.
        static const QRegularExpression level(QStringLiteral(R"(^(\S+)\[(=*)\[ \](=*)\]$)"));
        for (const QString &marker : cloc) {
            const QRegularExpressionMatch m = level.match(marker);
            if (m.hasMatch() && m.captured(1) == QLatin1String(syntax.longBracketComment) && m.captured(2) == m.captured(3))
                markers.insert(marker);
        }
    }
    // The caller folds cloc's markers in the same way; folding one side alone would report each
    // marker with a capital letter as a difference.
    if (syntax.caseInsensitiveComments) {
        QSet<QString> folded;
        for (const QString &m : std::as_const(markers))
            folded.insert(m.toLower());
        return folded;
    }
    return markers;
}

} // namespace

class TstClocSyntax : public QObject
{
    Q_OBJECT

private slots:
    void rowsAgreeWithCloc();
};

void TstClocSyntax::rowsAgreeWithCloc()
{
    const QString cloc = QStandardPaths::findExecutable(QStringLiteral("cloc"));
    if (cloc.isEmpty())
        QSKIP("cloc is not installed");
    const ClocLanguages clocLanguages = ReadClocLanguages(cloc);
    const QMap<QString, QString> &languageOfExtension = clocLanguages.languageOfExtension;
    // A failed run gives an empty map, with which no row would be compared and no disagreement
    // found.
    QVERIFY2(languageOfExtension.size() > 100, "cloc wrote no language list");

    // Caches the parsed filters, as several rows can meet the same cloc language.
    QMap<QString, ClocSyntax> explained;
    QStringList disagreements;
    int compared = 0;
    for (const LanguageDefinition &row : LanguageDefinitions()) {
        // A row's extensions can lead to more than one cloc language. The set keeps each once, and
        // the row is compared with every one of them that is comparable.
        QSet<QString> languages;
        for (const char *e : row.extensions) {
            if (languageOfExtension.contains(QLatin1String(e)))
                languages.insert(languageOfExtension.value(QLatin1String(e)));
        }
        for (const QString &language : std::as_const(languages)) {
            if (!explained.contains(language))
                explained.insert(language, ParseExplanation(clocLanguages.filters.value(language)));
            const ClocSyntax &theirs = explained[language];
            if (!theirs.comparable)
                continue;
            // Counts pairs of row and language, so a row that meets two comparable languages adds
            // two.
            ++compared;
            QSet<QString> their = theirs.markers;
            if (SyntaxOf(row).caseInsensitiveComments) {
                QSet<QString> folded;
                for (const QString &m : std::as_const(their))
                    folded.insert(m.toLower());
                their = folded;
            }
            const QSet<QString> ours = OurMarkers(row, their);
            // The two set differences are taken separately so that the message can say whether our
            // row lacks the marker or adds it.
            for (const QString &m : their - ours) {
                if (!IsKnownDifference(row.name, language, m))
                    disagreements << QStringLiteral("%1 (cloc: %2) lacks %3").arg(QLatin1String(row.name), language, m);
            }
            for (const QString &m : ours - their) {
                if (!IsKnownDifference(row.name, language, m))
                    disagreements << QStringLiteral("%1 (cloc: %2) adds %3").arg(QLatin1String(row.name), language, m);
            }
        }
    }
    // Guards against a comparison that passes because nearly all languages were skipped as
    // incomparable.
    QVERIFY2(compared > 80, qPrintable(QStringLiteral("only %1 rows compared").arg(compared)));
    // Disagreements are gathered over all rows and reported together, so one run shows the full
    // list.
    QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(u"\n")));
}

// Runs without a GUI application. The moc output is included below because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TstClocSyntax)
#include "tst_clocsyntax.moc"
