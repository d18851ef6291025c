#pragma once

#include "LineChart.h"
#include "RevisionHistory.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <memory>
#include <vector>

// A folder's history as a chart: lines of each kind per commit over time, and the comment share.
// The history is built by a worker thread, with progress, a Stop and a way to build again with
// another range; hovering near a commit tells it, clicking asks for that revision's counts, and
// the commit the window shows stays marked.
class HistoryPage : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryPage(QWidget *parent = nullptr);
    // Never waits for a build: it is told to stop and ends on its own (see waitForStoppedBuilds).
    ~HistoryPage() override;

    // The folder whose history to show: the last all-languages run's. It is built once the page
    // is shown; a folder outside a git work tree leaves the page empty with the reason. A build
    // of the previous folder is told to stop and is forgotten, without waiting for it.
    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }
    // No folder: the page after a run that was not an all-languages run.
    void clear();

    // Which commits a build lists; as `vnto history` takes them. `every` 0 spreads `maxCommits`
    // commits evenly over the whole first-parent history (or the part after `since`).
    struct Range
    {
        int maxCommits = 100;
        QDate since; // invalid: no limit
        int every = 0;
    };
    Range range() const;
    void setRange(const Range &range);

    // Builds with the range the page shows (again, after a Stop or with another range).
    void build();
    void stop();
    bool isBuilding() const { return bool(m_build); }
    // Builds that were told to stop may still be ending; the program waits for them before it
    // goes (they read the repository, not the page).
    static void waitForStoppedBuilds();

    // Oldest first, as the chart draws them.
    const std::vector<HistoryPoint> &points() const { return m_points; }
    QString status() const;
    QString hoverText() const;
    LineChart *chartView() const { return m_view; }
    // Where point `index` of points() is drawn, in the chart view.
    QPoint pointPosition(int index) const;
    // The commit the window shows, marked on the chart; empty for the files on disk.
    void setShownCommit(const QString &commit);
    QString shownCommit() const { return m_shownCommit; }
    // The index in points() of the shown commit, -1 for none.
    int shownPoint() const;
    // The commits newest first, as `vnto history` lists them. A click asks for a commit's counts
    // as a click on the chart does; Ctrl+click compares a commit with the one chosen before it
    // (else the shown commit), or chooses the first of two.
    QTreeWidget *commitList() const { return m_commits; }

Q_SIGNALS:
    // The commit of a clicked point (its full id).
    void commitClicked(const QString &commit);
    // Two commits to compare (full ids), the older first.
    void commitsCompared(const QString &older, const QString &newer);
    // A build ended: finished, stopped or failed.
    void buildEnded();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Build;

    void finishBuild();
    void followBuild();
    void showIdle();
    void showPoints(std::vector<HistoryPoint> points);
    void markShownCommit();
    void setStatus(const QString &text);
    // The commit nearest to a chart position along the time axis, -1 outside the plot.
    int pointAt(const QPoint &position) const;
    void hoverAt(const QPoint &position);
    QString describe(const HistoryPoint &point) const;
    void fillCommitList();
    void markListedCommits();
    void chooseListedCommit(int row, Qt::KeyboardModifiers modifiers);
    // A plain click shows the commit; a Ctrl+click compares it with the one chosen before.
    void chooseCommit(const QString &commit, Qt::KeyboardModifiers modifiers);

    QString m_folder;
    bool m_builtForFolder = false;
    std::vector<HistoryPoint> m_points;
    QString m_shownCommit;
    QPointer<QLabel> m_status;
    QPointer<QLabel> m_hover;
    QPointer<QProgressBar> m_progress;
    QPointer<QPushButton> m_stop;
    QPointer<QPushButton> m_buildButton;
    QPointer<QSpinBox> m_max;
    QPointer<QCheckBox> m_sinceOn;
    QPointer<QDateEdit> m_since;
    QPointer<QSpinBox> m_every;
    QPointer<LineChart> m_view;
    QPointer<QTreeWidget> m_commits;
    // The commit a Ctrl+click compares with, when it is not the shown one.
    QString m_firstChoice;
    // The build in flight, shared with its thread; a finished build that is not this one is stale.
    std::shared_ptr<Build> m_build;
    QTimer m_follow;
};
