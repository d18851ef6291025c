#pragma once

#include <QString>

// Fixed notation with the user's decimal separator (QLocale::system()), right-aligned
// with blanks to at least `width` characters: FormatFixed(66.6666, 8) is "   66.67".
// FormatFixed(v) is the "%f" of the reports, FormatFixed(v, 8) their "%8.2f".
QString FormatFixed(double value, int width = 0, int decimals = 2);
