#pragma once

#include <QString>
#include <QStringView>

// Drops leading and trailing blanks and control characters (everything up to U+0020), the way
// file names typed with stray spaces or line breaks are cleaned; other Unicode spaces stay.
inline QString TrimText(QStringView s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && s[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 0x20)
        --end;
    return s.sliced(begin, end - begin).toString();
}
