#include "MarkerScan.h"

#include <cstring>

bool MarkerScan::AddMarker(Program &program, const char *text, Role role)
{
    const std::size_t length = std::strlen(text);
    // The scalar scanner ignores these too.
    if (length == 0 || length > std::size_t(MaxLength))
        return true;
    if (program.markerCount == MaxMarkers)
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
        terms[i].character = std::uint8_t(k);
        terms[i].shift = std::uint8_t(length - 1 - i);
        terms[i].slot = std::uint8_t(slot);
        terms[i].last = i + 1 == length ? ~std::uint64_t(0) : 0;
    }
    // Inserted at the end of its slot's terms.
    const int at = program.slotEnd[slot];
    for (int t = program.termCount - 1; t >= at; --t)
        program.terms[t + int(length)] = program.terms[t];
    for (std::size_t i = 0; i < length; ++i)
        program.terms[at + int(i)] = terms[i];
    program.termCount += int(length);
    for (int s = slot; s < SlotComment + MaxGroups; ++s)
        program.slotEnd[s] = std::uint8_t(program.slotEnd[s] + length);
    ++program.markerCount;
    return true;
}
