#include "MarkerScan.h"

#include <cstring>

bool MarkerScan::AddMarker(Program &program, const char *text, Role role)
{
    const std::size_t length = std::strlen(text);
    // The scalar scanner ignores these too.
    if (length == 0 || length > std::size_t(MaxLength))
        return true;
    if (program.markerCount == MaxMarkers || program.termCount + int(length) > MaxTerms)
        return false;
    int slot = role == RoleOpen ? SlotOpen : SlotClose;
    if (role == RoleLine) {
        int g = 0;
        while (g < program.groupCount && program.groupTail[g] != length - 1)
            ++g;
        if (g == program.groupCount) {
            if (g == MaxGroups)
                return false;
            program.groupTail[program.groupCount++] = std::uint8_t(length - 1);
        }
        slot = SlotComment + g;
    }
    Program::Term terms[MaxLength];
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A line end inside a marker would let it span lines; bytes past ASCII never end one.
        if (c == '\0' || c == '\r' || c == '\n' || c >= 128)
            return false;
        int k = 0;
        while (k < program.charCount && program.chars[k] != c)
            ++k;
        if (k == program.charCount) {
            if (k == MaxChars)
                return false;
            program.chars[program.charCount++] = c;
        }
        int value = k;
        if (const int shift = int(length - 1 - i); shift > 0) {
            int j = 0;
            while (j < program.shiftedCount && (program.shifted[j].character != k || program.shifted[j].shift != shift))
                ++j;
            if (j == program.shiftedCount)
                program.shifted[program.shiftedCount++] = {std::uint8_t(k), std::uint8_t(shift), std::uint8_t(64 - shift)};
            value = MaxChars + j;
        }
        terms[i].value = std::uint8_t(value);
        terms[i].slot = std::uint8_t(slot);
        terms[i].last = i + 1 == length ? ~std::uint64_t(0) : 0;
    }
    for (std::size_t i = 0; i < length; ++i)
        program.terms[program.termCount++] = terms[i];
    ++program.markerCount;
    return true;
}
