#pragma once

#include "LanguageTable.h"
#include "TextLines.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

// The line rule over any language row's markers, in the rule's order: no characters, then any
// opening marker, any closing marker, the earliest line-comment marker in the first column or
// further right. Rows whose markers are a family's go through that family's tuned classifier
// unless `tuned` is false, which the tests use to hold the two to the same answers.
TqzLineKind ClassifyLineText(const LanguageDefinition &language, QStringView line);
TqzLineKind ClassifyLineText(const LanguageDefinition &language, QByteArrayView line);

TqzLineCounts CountTextLines(const LanguageDefinition &language, QByteArrayView text,
                             qsizetype chunkSize = DefaultTextChunkSize, bool tuned = true);
QList<TqzLineKind> ClassifyTextLines(const LanguageDefinition &language, QByteArrayView text,
                                     qsizetype chunkSize = DefaultTextChunkSize, bool tuned = true);

// Reads and counts one file; throws as the documents' analysis does.
TqzLineCounts CountFileLines(const LanguageDefinition &language, const QString &path);
