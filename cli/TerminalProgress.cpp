/*
 * Draws one terminal line that overwrites itself: a count of found files at first, then a bar once
 * setMaximum has been called. Updates are throttled in draw, except that setMaximum forces one;
 * finish erases the line and does nothing if none is shown.
 */
#include "TerminalProgress.h"

#include <algorithm>
#include <string>

namespace vnto {

namespace {
constexpr auto RedrawInterval = std::chrono::milliseconds(50);
constexpr int BarWidth = 30;
} // namespace

TerminalProgress::TerminalProgress(std::FILE *terminal, QObject *parent)
    : QObject(parent)
    , m_terminal(terminal)
{
}

TerminalProgress::~TerminalProgress()
{
    finish();
}

void TerminalProgress::setMaximum(int maximum)
{
    m_maximum = maximum;
    m_analysing = true;
    draw(true);
}

void TerminalProgress::setValue(int value)
{
    m_value = value;
    draw(false);
}

void TerminalProgress::tick()
{
    ++m_ticks;
    // Once the bar is up, ticks are still counted but only setValue moves it.
    if (!m_analysing)
        draw(false);
}

void TerminalProgress::finish()
{
    if (!m_shown)
        return;
    // Returns to the line's start and erases to its end.
    std::fputs("\r\033[K", m_terminal);
    std::fflush(m_terminal);
    m_shown = false;
}

void TerminalProgress::draw(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastDraw < RedrawInterval)
        return;
    m_lastDraw = now;

    std::string line = "\r\033[K";
    if (!m_analysing) {
        line += "vnto: searching, " + std::to_string(m_ticks) + " files found";
    } else {
        // With 15 of 60 done, 30 * 15 / 60 fills 7 marks; qint64 keeps the product from
        // overflowing.
        const int filled = m_maximum > 0 ? int(qint64(BarWidth) * m_value / m_maximum) : 0;
        line += "vnto: [";
        line.append(std::size_t(std::clamp(filled, 0, BarWidth)), '#');
        line.append(std::size_t(BarWidth - std::clamp(filled, 0, BarWidth)), '.');
        line += "] " + std::to_string(m_value) + "/" + std::to_string(m_maximum);
    }
    std::fputs(line.c_str(), m_terminal);
    std::fflush(m_terminal);
    m_shown = true;
}

} // namespace vnto
