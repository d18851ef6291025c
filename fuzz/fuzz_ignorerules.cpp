// The user's exclusion globs on any bytes: lines up to the first empty one are patterns, the rest
// are paths. Nothing may crash or take long (libFuzzer's timeout catches a runaway star), the
// answers must not change when asked again, and a pattern escaping every byte of a plain name
// must match that name alone.
#include "Exceptions.h"
#include "FileSystem.h"
#include "IgnoreRules.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\n');
    QStringList patterns;
    QStringList paths;
    bool inPaths = false;
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            inPaths = true;
        else
            (inPaths ? paths : patterns).append(DecodeFileName(line));
    }
    try {
        const IgnoreRules rules(QStringLiteral("/nonexistent-folder"), {false, patterns});
        for (const QString &path : std::as_const(paths)) {
            const bool asFile = rules.isIgnored(path, false);
            const bool asFolder = rules.isIgnored(path, true);
            check(rules.isIgnored(path, false) == asFile && rules.isIgnored(path, true) == asFolder,
                  "the same question, another answer");
        }
    } catch (const EVntoError &) {
    }

    for (const QString &path : std::as_const(paths)) {
        const QByteArray raw = EncodeFileName(path);
        if (raw.contains('/') || raw.contains('\r'))
            continue;
        QByteArray escaped;
        for (const char c : raw)
            escaped.append('\\').append(c);
        const IgnoreRules rules(QStringLiteral("/nonexistent-folder"), {false, {DecodeFileName(escaped)}});
        check(rules.isIgnored(path, false), "an escaped name misses itself");
        check(!rules.isIgnored(QString(path + u'x'), false), "an escaped name matches a longer one");
    }
    return 0;
}
