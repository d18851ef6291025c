#pragma once

#include "o_QZProjectParser.h"

#include <QString>
#include <QStringView>

#include <array>
#include <memory>

// The folder commands' language table, shared by the main window (by index) and `vnto count`
// (by key): which parser class, file mask and document class each language runs with. Each
// command's markers are those of its row in the language table.
struct TqzLanguage
{
    const char *Key;                    // the CLI's --lang value
    const char *Row;                    // its language's row in LanguageDefinitions()
    bool PascalProject;                 // TqzDelphiProject rather than TqzProjectParser
    const char *FileExtension;          // the folder search mask
    TqzProjectDocumentClass DocumentClass;
};

inline const std::array<TqzLanguage, 5> &Languages()
{
    static const std::array<TqzLanguage, 5> table{{
        {"delphi", "Pascal", true, "*.pas", &TqzDelphiDocument::Create},
        {"cbuilder", "C++", false, "*.cpp", &TqzCBuilderDocument::Create},
        {"vcpp", "C++", false, "*.cpp", &TqzCBuilderDocument::Create},
        {"vcsharp", "C#", false, "*.cs", &TqzCBuilderDocument::Create},
        {"vbnet", "Visual Basic", false, "*.vb", &TqzVBNetDocument::Create},
    }};
    return table;
}

// The row whose key equals `key`, or nullptr.
const TqzLanguage *FindLanguage(QStringView key);

// Sets the row's file mask and document class on a parser of the row's class.
void ConfigureLanguageParser(TqzProjectParser &parser, const TqzLanguage &language);

// A parser of the row's class with its file mask and document class set.
std::unique_ptr<TqzProjectParser> CreateLanguageParser(const TqzLanguage &language);
