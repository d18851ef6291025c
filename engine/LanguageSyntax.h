#pragma once

#include "LanguageTable.h"

#include <QByteArrayView>
#include <QStringView>

#include <vector>

// The table's rows beyond the first ones, and the names and interpreters they add to those.
void AddLanguageRows(std::vector<LanguageDefinition> &table);

// Whether the row has literal syntax of its own (every table row does; a test's row need not).
bool HasSyntax(const LanguageDefinition &language);

// How much of a file's start decides its language where an extension is shared.
inline constexpr qsizetype ContentHeadSize = 4096;

// Extensions several languages use (.h, .m, .pp, .ts, .cls, .inc, .v, .pl, .fs): the row that
// holds the extension is the default; the file's first bytes may pick another.
bool IsContentDecided(QStringView fileName);
// The shared extension of the name, as the table spells it; null when it has none.
const char *ContentDecidedExtension(QStringView fileName);
std::vector<const char *> ContentDecidedExtensions();
// The rows an extension may go to, its default first.
std::vector<const char *> ContentDecidedRows(const char *extension);
// The language of a file by its name and, for a shared extension, by its head; null when unknown.
const LanguageDefinition *LanguageOfContent(QStringView fileName, QByteArrayView head);
