#pragma once

#include "RevisionHistory.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

// A folder's history as a chart: lines of each kind per commit over time, and the comment share.
// The history is built by a worker thread, with progress and a Stop; hovering a point tells its
// commit, clicking one asks for that revision's counts.
class HistoryPage : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryPage(QWidget *parent = nullptr);
    ~HistoryPage() override;

    // The folder whose history to show: the last all-languages run's. It is built once the page
    // is shown; a folder outside a git work tree leaves the page empty with the reason.
    void SetFolder(const QString &folder);
    QString Folder() const { return m_folder; }

    void Build();
    void Stop();
    bool IsBuilding() const { return bool(m_thread); }

    // Oldest first, as the chart draws them.
    const std::vector<HistoryPoint> &Points() const { return m_points; }
    QString Status() const;
    QString HoverText() const;
    QChartView *ChartView() const { return m_view; }
    // Where point `index` of Points() is drawn, in the chart view's viewport.
    QPoint PointPosition(int index) const;

Q_SIGNALS:
    // The commit of a clicked point (its full id).
    void CommitClicked(const QString &commit);
    // A build ended: finished, stopped or failed.
    void BuildEnded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowPoints(std::vector<HistoryPoint> points);
    void SetStatus(const QString &text);
    int NearestPoint(const QPointF &value, QLineSeries *series) const;
    void Hover(const QPointF &value, bool state, QLineSeries *series);
    QString Describe(const HistoryPoint &point) const;

    QString m_folder;
    bool m_builtForFolder = false;
    std::vector<HistoryPoint> m_points;
    QPointer<QLabel> m_status;
    QPointer<QLabel> m_hover;
    QPointer<QProgressBar> m_progress;
    QPointer<QPushButton> m_stop;
    QPointer<QChartView> m_view;
    QPointer<QChart> m_chart;
    std::unique_ptr<QThread> m_thread; // joined before it goes
    std::atomic<bool> m_stopRequested{false};
};
