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
    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }

    void build();
    void stop();
    bool isBuilding() const { return bool(m_thread); }

    // Oldest first, as the chart draws them.
    const std::vector<HistoryPoint> &points() const { return m_points; }
    QString status() const;
    QString hoverText() const;
    QChartView *chartView() const { return m_view; }
    // Where point `index` of points() is drawn, in the chart view's viewport.
    QPoint pointPosition(int index) const;

Q_SIGNALS:
    // The commit of a clicked point (its full id).
    void commitClicked(const QString &commit);
    // A build ended: finished, stopped or failed.
    void buildEnded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showPoints(std::vector<HistoryPoint> points);
    void setStatus(const QString &text);
    int nearestPoint(const QPointF &value, QLineSeries *series) const;
    void hover(const QPointF &value, bool state, QLineSeries *series);
    QString describe(const HistoryPoint &point) const;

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
