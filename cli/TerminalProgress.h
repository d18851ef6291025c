#pragma once

#include <QObject>

#include <chrono>
#include <cstdio>

namespace vnto {

// A progress bar drawn on a terminal, driven by the engine like a QProgressBar
// ("maximum", "value") plus its per-file callback while files are still being found.
// Redraws at most every 50 ms so a run over many small files pays almost nothing.
class TerminalProgress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int value READ value WRITE setValue)

public:
    explicit TerminalProgress(std::FILE *terminal, QObject *parent = nullptr);
    ~TerminalProgress() override;

    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);
    int value() const { return m_value; }
    void setValue(int value);

    // Once per file found and once per file analysed.
    void tick();
    // Removes the bar from the terminal.
    void finish();

private:
    void draw(bool force);

    std::FILE *m_terminal;
    int m_maximum = 0;
    int m_value = 0;
    qint64 m_ticks = 0;
    bool m_analysing = false;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
};

} // namespace vnto
