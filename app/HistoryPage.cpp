#include "HistoryPage.h"

#include "Exceptions.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

double Share(qint64 count, qint64 total)
{
    return total > 0 ? double(count) / double(total) * 100.0 : 0.0;
}

// What the worker hands back; read on the GUI thread once it has finished.
struct BuildOutcome
{
    HistoryResult result;
    QString error;
};

} // namespace

HistoryPage::HistoryPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HistoryPage"));
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblHistoryStatus"));
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("HistoryProgressBar"));
    m_progress->setVisible(false);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("btnHistoryStop"));
    m_stop->setVisible(false);
    connect(m_stop, &QPushButton::clicked, this, &HistoryPage::stop);
    bar->addWidget(m_status, 1);
    bar->addWidget(m_progress);
    bar->addWidget(m_stop);
    layout->addLayout(bar);

    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_view = new QChartView(m_chart, this); // the view owns the chart
    m_view->setObjectName(QStringLiteral("HistoryChart"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMouseTracking(true);
    layout->addWidget(m_view, 1);
    m_hover = new QLabel(this);
    m_hover->setObjectName(QStringLiteral("lblHistoryPoint"));
    layout->addWidget(m_hover);

    setStatus(QStringLiteral("Open a folder for all languages to see how its code base grew."));
}

HistoryPage::~HistoryPage()
{
    m_stopRequested = true;
    if (m_thread)
        m_thread->wait();
}

QString HistoryPage::status() const
{
    return m_status->text();
}

QString HistoryPage::hoverText() const
{
    return m_hover->text();
}

void HistoryPage::setStatus(const QString &text)
{
    m_status->setText(text);
}

void HistoryPage::setFolder(const QString &folder)
{
    // A build of the previous folder is dropped: its outcome must not reach this one's page.
    if (m_thread) {
        stop();
        m_thread->wait();
        m_thread.reset();
        m_progress->setVisible(false);
        m_stop->setVisible(false);
    }
    m_folder = folder;
    m_builtForFolder = false;
    showPoints({});
    try {
        const RevisionRepository repository(folder);
    } catch (const EVntoError &error) {
        m_builtForFolder = true; // nothing to build
        setStatus(QStringLiteral("No history: %1.").arg(error.message()));
        return;
    }
    setStatus(QStringLiteral("History of \"%1\".").arg(folder));
    if (isVisible())
        build();
}

void HistoryPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_folder.isEmpty() && !m_builtForFolder && !m_thread)
        build();
}

void HistoryPage::build()
{
    if (m_thread || m_folder.isEmpty())
        return;
    m_builtForFolder = true;
    m_stopRequested = false;
    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    m_progress->setVisible(true);
    m_stop->setVisible(true);
    setStatus(QStringLiteral("Building the history of \"%1\"...").arg(m_folder));

    auto outcome = std::make_shared<BuildOutcome>();
    const QString folder = m_folder;
    const auto progress = [this](int done, int total) {
        // Queued to the page, which outlives the thread.
        QMetaObject::invokeMethod(this, [this, done, total] {
            m_progress->setRange(0, total);
            m_progress->setValue(done);
        }, Qt::QueuedConnection);
    };
    m_thread.reset(QThread::create([outcome, folder, progress, stop = &m_stopRequested] {
        try {
            outcome->result = BuildHistory(folder, HistoryOptions(), progress, stop);
        } catch (const std::exception &error) {
            outcome->error = QString::fromUtf8(error.what());
        }
    }));
    connect(m_thread.get(), &QThread::finished, this, [this, outcome, thread = m_thread.get()] {
        if (m_thread.get() != thread)
            return;
        m_thread->wait();
        m_thread.reset();
        m_progress->setVisible(false);
        m_stop->setVisible(false);
        if (!outcome->error.isEmpty()) {
            setStatus(QStringLiteral("No history: %1").arg(outcome->error));
        } else {
            const bool stopped = outcome->result.stopped;
            std::vector<HistoryPoint> points = std::move(outcome->result.points);
            const size_t count = points.size();
            showPoints(std::move(points));
            setStatus(QStringLiteral("%1 commits of \"%2\"%3.")
                          .arg(count)
                          .arg(m_folder, stopped ? QStringLiteral(" (stopped)") : QString()));
        }
        Q_EMIT buildEnded();
    }, Qt::QueuedConnection);
    m_thread->start();
}

void HistoryPage::stop()
{
    m_stopRequested = true;
}

QString HistoryPage::describe(const HistoryPoint &point) const
{
    const TqzLineCounts &c = point.counts;
    const QLocale locale;
    return QStringLiteral("%1  %2  %3\nTotal %4, normal %5, mixed %6, comment %7 (%8 %), empty %9; %10 files")
        .arg(point.commit.shortId, point.commit.date.toString(QStringLiteral("yyyy-MM-dd HH:mm")), point.commit.subject)
        .arg(c.TotalLineCount)
        .arg(c.NormaLinesCount)
        .arg(c.MixedLinesCount)
        .arg(c.CommentLinesCount)
        .arg(locale.toString(Share(c.CommentLinesCount, c.TotalLineCount), 'f', 2))
        .arg(c.EmptyLinesCount)
        .arg(point.files);
}

void HistoryPage::showPoints(std::vector<HistoryPoint> points)
{
    m_chart->removeAllSeries();
    for (QAbstractAxis *axis : m_chart->axes())
        m_chart->removeAxis(axis);
    m_hover->clear();
    // Oldest first; the walk listed them newest first.
    std::reverse(points.begin(), points.end());
    m_points = std::move(points);
    if (m_points.empty())
        return;

    auto *time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("yyyy-MM-dd"));
    time->setTitleText(QStringLiteral("Commit date"));
    auto *lines = new QValueAxis;
    lines->setTitleText(QStringLiteral("Lines"));
    lines->setLabelFormat(QStringLiteral("%d"));
    auto *share = new QValueAxis;
    share->setTitleText(QStringLiteral("Comment share %"));
    share->setRange(0, 100);
    m_chart->addAxis(time, Qt::AlignBottom);
    m_chart->addAxis(lines, Qt::AlignLeft);
    m_chart->addAxis(share, Qt::AlignRight);

    struct Kind
    {
        const char *name;
        QColor color;
        qint64 TqzLineCounts::*count;
    };
    // The gauges' colours.
    const Kind kinds[] = {{"Normal", QColor(0x00, 0x80, 0x00), &TqzLineCounts::NormaLinesCount},
                          {"Mixed", QColor(0x80, 0x00, 0x00), &TqzLineCounts::MixedLinesCount},
                          {"Comment", QColor(0x00, 0x00, 0x80), &TqzLineCounts::CommentLinesCount},
                          {"Empty", QColor(0x80, 0x80, 0x00), &TqzLineCounts::EmptyLinesCount}};
    qint64 highest = 0;
    const auto addSeries = [&](QLineSeries *series, QValueAxis *values) {
        series->setPointsVisible(true);
        m_chart->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(values);
        connect(series, &QLineSeries::hovered, this,
                [this, series](const QPointF &value, bool state) { hover(value, state, series); });
        connect(series, &QLineSeries::clicked, this, [this, series](const QPointF &value) {
            const int index = nearestPoint(value, series);
            if (index >= 0)
                Q_EMIT commitClicked(m_points[size_t(index)].commit.hexId());
        });
    };
    for (const Kind &kind : kinds) {
        auto *series = new QLineSeries;
        series->setName(QLatin1String(kind.name));
        series->setColor(kind.color);
        for (const HistoryPoint &point : m_points) {
            series->append(double(point.commit.date.toMSecsSinceEpoch()), double(point.counts.*kind.count));
            highest = std::max(highest, point.counts.*kind.count);
        }
        addSeries(series, lines);
    }
    auto *comments = new QLineSeries;
    comments->setName(QStringLiteral("Comment share"));
    QPen dashed(QColor(0x00, 0x00, 0x80));
    dashed.setStyle(Qt::DashLine);
    dashed.setWidth(2);
    comments->setPen(dashed);
    for (const HistoryPoint &point : m_points)
        comments->append(double(point.commit.date.toMSecsSinceEpoch()),
                         Share(point.counts.CommentLinesCount, point.counts.TotalLineCount));
    addSeries(comments, share);

    lines->setRange(0, double(std::max<qint64>(highest, 1)) * 1.05);
    lines->applyNiceNumbers();
    QDateTime first = m_points.front().commit.date, last = m_points.back().commit.date;
    if (first == last) {
        first = first.addSecs(-3600);
        last = last.addSecs(3600);
    }
    time->setRange(first, last);
}

int HistoryPage::nearestPoint(const QPointF &value, QLineSeries *series) const
{
    // The signal gives the place on the line; the nearest drawn point on screen is the commit.
    const QPointF at = m_chart->mapToPosition(value, series);
    int best = -1;
    double bestDistance = 0;
    const QList<QPointF> drawn = series->points();
    for (int i = 0; i < drawn.size(); ++i) {
        const QPointF p = m_chart->mapToPosition(drawn.at(i), series);
        const double distance = std::hypot(p.x() - at.x(), p.y() - at.y());
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void HistoryPage::hover(const QPointF &value, bool state, QLineSeries *series)
{
    if (!state) {
        QToolTip::hideText();
        return;
    }
    const int index = nearestPoint(value, series);
    if (index < 0)
        return;
    const QString text = describe(m_points[size_t(index)]);
    m_hover->setText(text);
    QToolTip::showText(QCursor::pos(), text, m_view);
}

QPoint HistoryPage::pointPosition(int index) const
{
    const auto series = m_chart->series();
    if (series.isEmpty() || index < 0 || size_t(index) >= m_points.size())
        return {};
    auto *first = static_cast<QLineSeries *>(series.first());
    const QPointF inChart = m_chart->mapToPosition(first->at(index), first);
    return m_view->mapFromScene(m_chart->mapToScene(inChart));
}
