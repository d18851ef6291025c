#pragma once

#include <QString>

// Locale-free text order: code unit by code unit with only 'a'..'z' folded onto 'A'..'Z'.
// Negative when S1 sorts first, 0 when equal, positive otherwise: the difference of the first
// differing folded units, or of the lengths when one text is a prefix of the other.
// So "Unit10" < "Unit9", "abc" == "ABC", "100" < "20".
int CompareText(const QString &S1, const QString &S2) noexcept;
