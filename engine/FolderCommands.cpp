/*
 * Turns rows of the language table into ready parsers: a key finds the row, the row decides the
 * parser's class, and one shared setup step serves both new and existing parsers.
 */
#include "FolderCommands.h"

const TqzLanguage *FindLanguage(QStringView key)
{
    for (const TqzLanguage &language : Languages()) {
        // Case counts here: "delphi" matches, "Delphi" gives nullptr.
        if (key == QLatin1String(language.Key))
            return &language;
    }
    return nullptr;
}

void ConfigureLanguageParser(TqzProjectParser &parser, const TqzLanguage &language)
{
    parser.SetFileExtension(QLatin1String(language.FileExtension));
    parser.SetDocumentClass(language.DocumentClass);
}

std::unique_ptr<TqzProjectParser> CreateLanguageParser(const TqzLanguage &language)
{
    std::unique_ptr<TqzProjectParser> parser;
    if (language.PascalProject)
        parser = std::make_unique<TqzDelphiProject>();
    else
        parser = std::make_unique<TqzProjectParser>();
    ConfigureLanguageParser(*parser, language);
    return parser;
}
