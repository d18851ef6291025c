#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// A run's progress as the parser writes it on the thread that runs the analysis: the int
// properties "maximum" and "value" of a progress bar, and one Step per message of the parser.
// The window reads the figures from its own thread; nothing here touches a widget.
class RunProgress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int maximum READ Maximum WRITE SetMaximum)
    Q_PROPERTY(int value READ Value WRITE SetValue)

public:
    using QObject::QObject;

    // -1 until the files to analyse are known.
    int Maximum() const { return m_maximum.load(std::memory_order_relaxed); }
    void SetMaximum(int value) { m_maximum.store(value, std::memory_order_relaxed); }
    int Value() const { return m_value.load(std::memory_order_relaxed); }
    void SetValue(int value) { m_value.store(value, std::memory_order_relaxed); }

    // Before the analysis begins, each message of the parser is one file found.
    void Step();
    int Found() const { return m_found.load(std::memory_order_relaxed); }

    // "12,345 files found" during the search, "12,345 of 100,000 files" during the analysis.
    QString StatusText() const;

private:
    // One writer (the run's thread); relaxed, since a reader only shows the figures.
    std::atomic<int> m_maximum{-1};
    std::atomic<int> m_value{0};
    std::atomic<int> m_found{0};
};

// A number of files as the window writes it: "1 file", "12,345 files", in the user's locale with
// its group separators.
QString FormatFiles(qint64 files);
// "12,345 of 100,000 files".
QString FormatFilesDone(qint64 done, qint64 total);
// The time label of a run that was stopped: "Stopped after 12,345 files and 1.23 seconds".
QString FormatStoppedRun(qint64 files, double seconds);
