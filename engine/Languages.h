#pragma once

#include "o_QZProjectParser.h"

#include <QString>
#include <QStringView>

#include <array>
#include <memory>

// The folder commands' language table, shared by the main window (by index) and `vnto count`
// (by key): which parser class, file mask and document class each language runs with.
struct TqzLanguage
{
    const char *Key;                    // the CLI's --lang value
    bool PascalProject;                 // TqzDelphiProject rather than TqzProjectParser
    const char *FileExtension;          // the folder search mask
    TqzProjectDocumentClass DocumentClass;
};

inline const std::array<TqzLanguage, 5> &Languages()
{
    static const std::array<TqzLanguage, 5> table{{
        {"delphi", true, "*.pas", &TqzDelphiDocument::Create},
        {"cbuilder", false, "*.cpp", &TqzCBuilderDocument::Create},
        {"vcpp", false, "*.cpp", &TqzCBuilderDocument::Create},
        {"vcsharp", false, "*.cs", &TqzCBuilderDocument::Create},
        {"vbnet", false, "*.vb", &TqzVBNetDocument::Create},
    }};
    return table;
}

// The row whose key equals `key`, or nullptr.
const TqzLanguage *FindLanguage(QStringView key);

// Sets the row's file mask and document class on a parser of the row's class.
void ConfigureLanguageParser(TqzProjectParser &parser, const TqzLanguage &language);

// A parser of the row's class with its file mask and document class set.
std::unique_ptr<TqzProjectParser> CreateLanguageParser(const TqzLanguage &language);
