#pragma once

#include "FileParts.h"
#include "LanguageTable.h"
#include "TextLines.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <atomic>

// The line rule over any language row's markers, in the rule's order: no characters, then any
// opening marker, any closing marker, the earliest line-comment marker in the first column or
// further right. This scalar scan is the authority: the block scanners are held to it, and the
// document classes' ClassifyLine and the families' classifiers call it with their rows.
TqzLineKind ClassifyLineText(const LanguageDefinition &language, QStringView line);
TqzLineKind ClassifyLineText(const LanguageDefinition &language, QByteArrayView line);

// How 8-bit text is scanned: byte by byte (portable, and the authority the others are held to),
// or 64 bytes at a time with SSE2, AVX2 or AVX-512BW. UTF-16 text is always scanned by the scalar
// path.
enum class ScanPath : quint8 { Scalar, Sse2, Avx2, Avx512 };

// The paths this build and this processor can take, the scalar one first, the fastest last.
QList<ScanPath> AvailableScanPaths();
ScanPath FastestScanPath();

// A path that is not available falls back to the fastest one below it.
TqzLineCounts CountTextLines(const LanguageDefinition &language, QByteArrayView text,
                             qsizetype chunkSize = DefaultTextChunkSize, ScanPath path = FastestScanPath());
QList<TqzLineKind> ClassifyTextLines(const LanguageDefinition &language, QByteArrayView text,
                                     qsizetype chunkSize = DefaultTextChunkSize,
                                     ScanPath path = FastestScanPath());

// Reads and counts one file; throws as the documents' analysis does, and EAnalysisStopped once
// `stop` is set (it is looked at before each chunk is read). A file large enough for `splitting`
// is counted in parts, on cores borrowed from its spare ones as they come free, with the same
// counts.
TqzLineCounts CountFileLines(const LanguageDefinition &language, const QString &path,
                             const std::atomic<bool> *stop = nullptr, const FileSplitting &splitting = {},
                             ScanPath scan = FastestScanPath());
