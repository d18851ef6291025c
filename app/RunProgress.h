#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>

class QLabel;
class QProgressBar;
class QShortcut;
class QWidget;
class TqzProjectParser;

// A run's progress as the parser writes it on the thread that runs the analysis: the int
// properties "maximum" and "value" of a progress bar, and one Step per message of the parser.
// The window reads the figures from its own thread; nothing here touches a widget.
class RunProgress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int value READ value WRITE setValue)

public:
    using QObject::QObject;

    // -1 until the files to analyse are known.
    int maximum() const { return m_maximum.load(std::memory_order_relaxed); }
    void setMaximum(int value) { m_maximum.store(value, std::memory_order_relaxed); }
    int value() const { return m_value.load(std::memory_order_relaxed); }
    void setValue(int value) { m_value.store(value, std::memory_order_relaxed); }

    // Before the analysis begins, each message of the parser is one file found.
    void step();
    int found() const { return m_found.load(std::memory_order_relaxed); }

    // "12,345 files found" during the search, "12,345 of 100,000 files" during the analysis.
    QString statusText() const;

private:
    // One writer (the run's thread); relaxed, since a reader only shows the figures.
    std::atomic<int> m_maximum{-1};
    std::atomic<int> m_value{0};
    std::atomic<int> m_found{0};
};

// The window's side of one analysis: while it lives the commands are disabled and the run bar
// shows the figures of `progress` on a timer of the window's thread; however the run ends, its
// end undoes all of it.
class RunScope
{
public:
    struct Controls
    {
        QList<QWidget *> commands; // disabled during the run
        QList<QWidget *> runBar;   // shown during the run
        QProgressBar *bar = nullptr;
        QLabel *status = nullptr;
        QShortcut *stopShortcut = nullptr;
        bool *running = nullptr; // true while the scope lives
    };

    RunScope(Controls controls, const RunProgress &progress);
    ~RunScope();
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

private:
    void follow();

    Controls m_controls;
    const RunProgress &m_progress;
    QTimer m_follow;
};

// Runs `analysis` on a thread of its own, `parser` reporting into `progress`, while the calling
// thread serves its event loop; returns once the run has ended, with what it threw (null when it
// succeeded). A set `onStep` is called on `context`'s thread once per message of the parser, the
// run waiting until it returns.
std::exception_ptr runAnalysis(TqzProjectParser &parser, RunProgress &progress, QObject *context,
                               const std::function<void()> &onStep, const std::function<void()> &analysis);

// A number of files as the window writes it: "1 file", "12,345 files", in the user's locale with
// its group separators.
QString FormatFiles(qint64 files);
// "12,345 of 100,000 files".
QString FormatFilesDone(qint64 done, qint64 total);
// The time label of a run that was stopped: "Stopped after 12,345 files and 1.23 seconds".
QString FormatStoppedRun(qint64 files, double seconds);
