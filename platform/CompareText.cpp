#include "CompareText.h"

#include <climits>

namespace {

constexpr int foldAsciiLetter(char16_t unit) noexcept
{
    return (unit >= u'a' && unit <= u'z') ? int(unit) - (u'a' - u'A') : int(unit);
}

} // namespace

int CompareText(const QString &S1, const QString &S2) noexcept
{
    const qsizetype common = qMin(S1.size(), S2.size());
    const char16_t *a = reinterpret_cast<const char16_t *>(S1.constData());
    const char16_t *b = reinterpret_cast<const char16_t *>(S2.constData());
    for (qsizetype i = 0; i < common; ++i) {
        const int diff = foldAsciiLetter(a[i]) - foldAsciiLetter(b[i]);
        if (diff != 0)
            return diff;
    }
    // Lengths beyond int range are not reachable for cell texts; clamp keeps the sign right anyway.
    const qsizetype lengthDiff = S1.size() - S2.size();
    return lengthDiff < 0 ? int(qMax<qsizetype>(lengthDiff, INT_MIN)) : int(qMin<qsizetype>(lengthDiff, INT_MAX));
}
