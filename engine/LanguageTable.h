#pragma once

#include "o_QZProjectParser.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// Every language the counter knows, defined once: how its files are recognised and which comment
// markers classify its lines. The five folder commands take their rows from here too.
struct CommentPair
{
    const char *open;
    const char *close;
};

struct LanguageDefinition
{
    const char *name;
    std::vector<const char *> extensions;   // without the dot, matched ignoring case
    std::vector<const char *> fileNames;    // whole names, matched exactly
    std::vector<CommentPair> blockComments;
    std::vector<const char *> lineComments;
    std::vector<const char *> interpreters; // a "#!" first line naming one of these
    // Set when the markers are exactly a specified family's: its documents and revisions then
    // count as that family's do.
    std::optional<TqzCommentFamily> family;
};

// In display order; the pointers stay valid for the program's life.
const std::vector<LanguageDefinition> &LanguageDefinitions();
const LanguageDefinition *FindLanguageDefinition(QStringView name);

// By exact file name first, then by extension (after the last dot that is not the first
// character). Null when neither is known.
const LanguageDefinition *LanguageOfFileName(QStringView fileName);
// A name that could still be a script: no extension at all.
bool MayBeScript(QStringView fileName);
// The language a "#!" line names through a known interpreter, directly or through `env`.
const LanguageDefinition *LanguageOfShebang(QByteArrayView firstLine);

// The markers of a family, as its table rows hold them.
const LanguageDefinition &FamilyDefinition(TqzCommentFamily family);

// The name an all-languages row shows for a file: its own name up to the first dot after its
// leading dots (".eslintrc.js" gives ".eslintrc"), whatever characters it holds. One-language
// rows keep the rule that names identifiers only.
QString LanguageDocumentName(QStringView path);
