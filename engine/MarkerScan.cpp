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
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A line end inside a marker would let it span lines; bytes past ASCII never end one.
        if (c == '\0' || c == '\r' || c == '\n' || c >= 128)
            return false;
    }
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
    // Last of its slot: the terms after it move up.
    const int n = int(length);
    const int at = program.slotEnd[slot];
    for (int t = program.termCount - 1; t >= at; --t)
        program.terms[t + n] = program.terms[t];
    for (int i = 0; i < n; ++i) {
        Program::Term &term = program.terms[at + i];
        term.character = text[i];
        term.shift = std::uint8_t(n - 1 - i);
        term.last = i + 1 == n ? ~std::uint64_t(0) : 0;
    }
    program.termCount += n;
    ++program.markerCount;
    for (int s = slot; s < SlotCount; ++s)
        program.slotEnd[s] = std::uint8_t(program.slotEnd[s] + n);
    return true;
}
