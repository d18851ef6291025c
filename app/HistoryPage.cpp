/*
 * Charts how a repository's line counts grew over its commits and lets the user pick one commit or
 * a pair to compare. A build runs on its own thread with a shared Build object; finishBuild()
 * takes its points on the window's thread, and showPoints() and fillCommitList() draw them in the
 * chart and the list. m_points is kept oldest first, each chart series has one point per entry in
 * that order, and the list runs the other way. Clicks in both go through m_firstChoice, which
 * remembers the commit that the next Ctrl+click is paired with.
 */
#include "HistoryPage.h"

#include "Exceptions.h"
#include "RevisionParser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// A percentage from 0 to 100; a commit without lines gives 0 instead of a division by zero.
double share(qint64 count, qint64 total)
{
    return total > 0 ? double(count) / double(total) * 100.0 : 0.0;
}

// How far from a commit's place on the time axis a pointer still means it, in pixels.
constexpr double PickDistance = 24.0;

// Builds whose threads have not finished; touched on the window's thread only.
QList<QPointer<QThread>> &liveBuilds()
{
    static QList<QPointer<QThread>> threads;
    return threads;
}

// The first-parent commits from HEAD that a spread build chooses among: all of them, or those
// since the date. A walk of ids and dates only, far cheaper than counting a single tree.
int historyLength(const QString &folder, const std::optional<QDateTime> &since, const std::atomic<bool> &stop)
{
    // The walk ends at the first commit older than `since`, which is not counted, and doesn't look
    // at what lies behind it. When stopped it returns the length so far; the caller passes the
    // same flag on to BuildHistory.
    const RevisionRepository repository(folder);
    RevisionCommit commit = repository.resolveCommit(QStringLiteral("HEAD"));
    int length = 0;
    for (;;) {
        if (stop.load(std::memory_order_relaxed) || (since && commit.date < *since))
            break;
        ++length;
        const std::optional<GitObjectId> parent = repository.firstParent(commit.id);
        if (!parent)
            break;
        commit = repository.describeCommit(*parent);
    }
    return length;
}

} // namespace

// One build, shared by the page and its thread. The page knows the current build by this
// object: a build it has let go of can never be taken for a later one.
struct HistoryPage::Build
{
    // Copies made when the build starts, so changes to the folder or the range boxes don't reach a
    // running build.
    QString folder;
    Range range;
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    // Stays 0 until the build reports its first progress, which followBuild() takes as "not known
    // yet".
    std::atomic<int> total{0};
    // Written by the thread, read once it has finished.
    HistoryResult result;
    QString error;
};

HistoryPage::HistoryPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HistoryPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 2);
    layout->setSpacing(2);
    // One row for the status, the range and the build's progress: the chart keeps the height.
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
    // The text wraps and its width is ignored, so a long status does not push the range boxes out
    // of the row.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // The range, as `vnto history` takes it.
    auto *rangeBar = bar;
    m_max = new QSpinBox(this);
    m_max->setObjectName(QStringLiteral("spnHistoryMax"));
    // At least 1, which build() relies on when it works out a step from this number.
    m_max->setRange(1, 100000);
    m_max->setToolTip(QStringLiteral("The most commits to chart"));
    m_every = new QSpinBox(this);
    m_every->setObjectName(QStringLiteral("spnHistoryEvery"));
    m_every->setRange(0, 100000);
    // Shown in place of the minimum, 0, which build() takes as "work out the step from the length
    // of the history".
    m_every->setSpecialValueText(QStringLiteral("spread"));
    m_every->setToolTip(QStringLiteral("Every n-th commit; \"spread\" spaces them over the whole history"));
    m_sinceOn = new QCheckBox(QStringLiteral("Since"), this);
    m_sinceOn->setObjectName(QStringLiteral("chkHistorySince"));
    m_since = new QDateEdit(this);
    m_since->setObjectName(QStringLiteral("dteHistorySince"));
    m_since->setCalendarPopup(true);
    m_since->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_since->setDate(QDate::currentDate().addYears(-1));
    m_since->setEnabled(false);
    // Connected ahead of the setRange() call below, so that the date box follows the check box
    // from the first change on.
    connect(m_sinceOn, &QCheckBox::toggled, m_since, &QWidget::setEnabled);
    m_buildButton = new QPushButton(QStringLiteral("Build"), this);
    m_buildButton->setObjectName(QStringLiteral("btnHistoryBuild"));
    m_buildButton->setToolTip(QStringLiteral("Builds the history again with this range"));
    connect(m_buildButton, &QPushButton::clicked, this, &HistoryPage::build);
    rangeBar->addWidget(new QLabel(QStringLiteral("Commits:"), this));
    rangeBar->addWidget(m_max);
    rangeBar->addWidget(new QLabel(QStringLiteral("Every:"), this));
    rangeBar->addWidget(m_every);
    rangeBar->addWidget(m_sinceOn);
    rangeBar->addWidget(m_since);
    rangeBar->addWidget(m_buildButton);
    bar->addWidget(m_status, 1);
    bar->addWidget(m_progress);
    bar->addWidget(m_stop);
    layout->addLayout(bar);
    // Fills the boxes with the defaults of Range, so it has to come after all of them have been
    // created.
    setRange(Range());

    m_view = new LineChart(this);
    m_view->setObjectName(QStringLiteral("HistoryChart"));
    // Without tracking, the chart would get move events only while a button is held, and hovering
    // would show nothing.
    m_view->setMouseTracking(true);
    m_view->installEventFilter(this);
    layout->addWidget(m_view, 1);
    // A line high from the start, so a hover never moves the chart under the pointer.
    m_hover = new QLabel(this);
    m_hover->setObjectName(QStringLiteral("lblHistoryPoint"));
    m_hover->setFixedHeight(m_hover->fontMetrics().lineSpacing() + 2);
    m_hover->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_hover->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_hover);

    m_commits = new QTreeWidget(this);
    m_commits->setObjectName(QStringLiteral("HistoryCommitList"));
    m_commits->setRootIsDecorated(false);
    m_commits->setUniformRowHeights(true);
    m_commits->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_commits->setHeaderLabels({QStringLiteral("Commit"), QStringLiteral("Date"), QStringLiteral("Lines"), QStringLiteral("Subject")});
    m_commits->setToolTip(QStringLiteral("Click a commit to count it; Ctrl+click a second to see what changed between the two"));
    // About eight text lines, the header included, so the chart gets the rest of the height.
    m_commits->setMaximumHeight(m_commits->fontMetrics().lineSpacing() * 8);
    // A tree's mouse events arrive at its viewport, not at the tree itself, so the filter has to
    // sit there.
    m_commits->viewport()->installEventFilter(this);
    layout->addWidget(m_commits);

    m_follow.setInterval(100);
    connect(&m_follow, &QTimer::timeout, this, &HistoryPage::followBuild);
    showIdle();
    setStatus(QStringLiteral("Open a folder for all languages to see how its code base grew."));
}

HistoryPage::~HistoryPage()
{
    // Asks the build to end without waiting for it. The thread's own reference keeps the Build
    // alive, and the connection to this page goes with the page.
    if (m_build)
        m_build->stop = true;
}

void HistoryPage::waitForStoppedBuilds()
{
    // Waits for each build still listed and sets no stop flag itself, so a build that nobody has
    // told to stop is waited for until it is complete. To be called on the window's thread, like
    // all use of this list. The list is emptied first, and an entry whose thread object is already
    // gone reads as null.
    const QList<QPointer<QThread>> threads = std::exchange(liveBuilds(), {});
    for (const QPointer<QThread> &thread : threads) {
        if (thread)
            thread->wait();
    }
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

HistoryPage::Range HistoryPage::range() const
{
    // `since` stays a null date while the box is unchecked, which means no limit.
    Range range;
    range.maxCommits = m_max->value();
    range.every = m_every->value();
    if (m_sinceOn->isChecked())
        range.since = m_since->date();
    return range;
}

void HistoryPage::setRange(const Range &range)
{
    // The spin boxes clamp what they are given: a maximum of 0 becomes 1. An invalid date unchecks
    // "Since" but leaves the date box as it was, ready for the next time it is checked.
    m_max->setValue(range.maxCommits);
    m_every->setValue(range.every);
    m_sinceOn->setChecked(range.since.isValid());
    if (range.since.isValid())
        m_since->setDate(range.since);
}

void HistoryPage::showIdle()
{
    m_follow.stop();
    m_progress->setVisible(false);
    m_stop->setVisible(false);
    // Build is offered only once the folder has had its first build, which starts by itself when
    // the page is shown.
    m_buildButton->setEnabled(!m_folder.isEmpty() && m_builtForFolder);
}

void HistoryPage::clear()
{
    // The thread ends on its own later. As its state is no longer m_build, its result is ignored
    // and buildEnded() is not emitted for it.
    if (m_build) {
        m_build->stop = true;
        m_build.reset();
    }
    m_folder.clear();
    m_builtForFolder = false;
    m_shownCommit.clear();
    m_firstChoice.clear();
    showPoints({});
    // Reads m_points, so it must follow showPoints(), here and in finishBuild().
    fillCommitList();
    showIdle();
    setStatus(QStringLiteral("Open a folder for all languages to see how its code base grew."));
}

void HistoryPage::setFolder(const QString &folder)
{
    clear();
    m_folder = folder;
    try {
        // Opened only to learn whether the folder has a repository; the build opens its own on its
        // thread.
        const RevisionRepository repository(folder);
    } catch (const EVntoError &error) {
        m_folder.clear(); // nothing to build
        setStatus(QStringLiteral("No history: %1.").arg(error.message()));
        return;
    }
    setStatus(QStringLiteral("History of \"%1\".").arg(folder));
    // A hidden page counts nothing yet; showEvent() starts the build when the page is first seen.
    if (isVisible())
        build();
}

void HistoryPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_builtForFolder keeps a page that is hidden and shown again from building each time.
    if (!m_folder.isEmpty() && !m_builtForFolder && !m_build)
        build();
}

void HistoryPage::build()
{
    // One current build at a time. clear() lets go of the old one, so a new folder can start its
    // build while the old thread is still winding down.
    if (m_build || m_folder.isEmpty())
        return;
    // Set at the start and not on success, so a build that fails or is stopped is not repeated at
    // the next show; the Build button does that.
    m_builtForFolder = true;
    auto state = std::make_shared<Build>();
    state->folder = m_folder;
    state->range = range();
    m_build = state;
    // Busy bar until the first total arrives.
    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    m_progress->setVisible(true);
    m_stop->setVisible(true);
    m_buildButton->setEnabled(false);
    setStatus(QStringLiteral("Building the history of \"%1\"...").arg(m_folder));

    QThread *thread = QThread::create([state] {
        try {
            HistoryOptions options;
            // The limit starts at midnight, so the commits of that day itself are included.
            if (state->range.since.isValid())
                options.since = state->range.since.startOfDay();
            options.maxCommits = state->range.maxCommits;
            options.every = state->range.every;
            if (options.every <= 0) {
                const int length = historyLength(state->folder, options.since, state->stop);
                // Rounds up, so the picked commits do not exceed the maximum: 1000 commits with a
                // maximum of 300 give (1000 + 299) / 300 = 4, which picks 250. A history of 50
                // gives a step of 1, and the outer max turns the 0 of an empty history into 1.
                options.every = std::max(1, (length + options.maxCommits - 1) / std::max(1, options.maxCommits));
            }
            const auto progress = [state](int done, int total) {
                state->total.store(total, std::memory_order_relaxed);
                state->done.store(done, std::memory_order_relaxed);
            };
            // A stop comes back as a mark in the result, together with the points counted up to
            // then, and not as an error.
            state->result = BuildHistory(state->folder, options, progress, &state->stop);
        } catch (const std::exception &error) {
            // An exception must not leave the thread's function, as that would end the program;
            // its text becomes the status instead.
            state->error = QString::fromUtf8(error.what());
        }
    });
    thread->setObjectName(QStringLiteral("History"));
    liveBuilds().append(thread);
    // The thread lives on its own: neither the page nor a later build waits for it.
    connect(thread, &QThread::finished, thread, [thread] {
        liveBuilds().removeAll(thread);
        thread->deleteLater();
    });
    // Runs only while the page exists. If setFolder() has meanwhile started a build for another
    // folder, the old one arrives here with a state that is not m_build and is dropped.
    connect(thread, &QThread::finished, this, [this, state] {
        if (state == m_build)
            finishBuild();
    }, Qt::QueuedConnection);
    thread->start();
    m_follow.start();
}

void HistoryPage::followBuild()
{
    if (!m_build)
        return;
    // Polled by the timer rather than signalled per commit. The two numbers are read separately
    // and serve the bar alone, so relaxed loads are enough.
    const int total = m_build->total.load(std::memory_order_relaxed);
    if (total > 0) {
        m_progress->setRange(0, total);
        m_progress->setValue(m_build->done.load(std::memory_order_relaxed));
    }
}

void HistoryPage::finishBuild()
{
    // Emptied first, so isolated calls to build() from a receiver of buildEnded() are not turned
    // away as "already building".
    const std::shared_ptr<Build> ended = std::exchange(m_build, nullptr);
    showIdle();
    if (!ended->error.isEmpty()) {
        // A failed build also clears the chart and the list, so no points of an earlier build stay
        // beside the error.
        showPoints({});
        fillCommitList();
        setStatus(QStringLiteral("No history: %1").arg(ended->error));
    } else {
        const bool stopped = ended->result.stopped;
        // A stopped build is shown like a complete one, with the points it got to; only the status
        // differs.
        showPoints(std::move(ended->result.points));
        fillCommitList();
        const size_t count = m_points.size();
        setStatus(QStringLiteral("%1 %2 of \"%3\"%4.")
                      .arg(QLocale().toString(qulonglong(count)),
                           count == 1 ? QStringLiteral("commit") : QStringLiteral("commits"), m_folder,
                           stopped ? QStringLiteral(" (stopped; Build starts again)") : QString()));
    }
    Q_EMIT buildEnded();
}

void HistoryPage::stop()
{
    if (m_build)
        m_build->stop = true;
}

QString HistoryPage::describe(const HistoryPoint &point) const
{
    const TqzLineCounts &c = point.counts;
    const QLocale locale;
    return QStringLiteral("%1  %2  %3  |  Total %4, normal %5, mixed %6, comment %7 (%8 %), empty %9; %10 files")
        .arg(point.commit.shortId, point.commit.date.toString(QStringLiteral("yyyy-MM-dd HH:mm")), point.commit.subject)
        .arg(c.totalLines)
        .arg(c.normalLines)
        .arg(c.mixedLines)
        .arg(c.commentLines)
        .arg(locale.toString(share(c.commentLines, c.totalLines), 'f', 2))
        .arg(c.emptyLines)
        .arg(point.files);
}

void HistoryPage::showPoints(std::vector<HistoryPoint> points)
{
    // Replaces what is shown. With no points the chart and the hover line stay empty, and m_points
    // is empty too.
    m_view->clear();
    m_hover->clear();
    // Oldest first; the walk listed them newest first.
    std::reverse(points.begin(), points.end());
    m_points = std::move(points);
    if (m_points.empty())
        return;

    QDateTime first = m_points.front().commit.date, last = m_points.back().commit.date;
    // Commits less than an hour apart, or a single one, would leave an axis with next to no width.
    // One commit at 10:00 gets an axis from 09:00 to 11:00.
    if (first.secsTo(last) < 3600) {
        first = first.addSecs(-3600);
        last = last.addSecs(3600);
    }
    LineChart::TimeAxis time;
    // Dates alone would repeat on a short span: its labels carry the time as well.
    constexpr qint64 Day = 24 * 3600;
    // Measured after the widening above. Five ticks leave four gaps, so below four days a gap is
    // shorter than a day and two labels could carry the same date.
    time.format = first.secsTo(last) < 4 * Day ? QStringLiteral("yyyy-MM-dd HH:mm") : QStringLiteral("yyyy-MM-dd");
    // Labels with the time are wide, so a span under four hours gets just two ticks; a single
    // commit with its two hours falls here.
    time.ticks = first.secsTo(last) < 4 * 3600 ? 2 : 5;
    time.title = QStringLiteral("Commit date");
    time.min = double(first.toMSecsSinceEpoch());
    time.max = double(last.toMSecsSinceEpoch());
    LineChart::ValueAxis lines;
    lines.title = QStringLiteral("Lines");
    LineChart::ValueAxis comments;
    comments.title = QStringLiteral("Comments %");
    comments.max = 100;
    comments.nice = false;
    comments.decimals = 1;
    // One set of grid lines: the lines' axis draws them, the share's would not match.
    comments.grid = false;

    struct Kind
    {
        const char *name;
        QColor color;
        // A pointer to the member, so that one loop can draw all four counts.
        qint64 TqzLineCounts::*count;
    };
    // The gauges' colours.
    const Kind kinds[] = {{"Normal", QColor(0x00, 0x80, 0x00), &TqzLineCounts::normalLines},
                          {"Mixed", QColor(0x80, 0x00, 0x00), &TqzLineCounts::mixedLines},
                          {"Comment", QColor(0x00, 0x00, 0x80), &TqzLineCounts::commentLines},
                          {"Empty", QColor(0x80, 0x80, 0x00), &TqzLineCounts::emptyLines}};
    qint64 highest = 0;
    std::vector<LineChart::Series> series;
    for (const Kind &kind : kinds) {
        // One point per commit, in the order of m_points. pointAt() and pointPosition() use the
        // index in the first series as an index into m_points, so no point may be left out here.
        LineChart::Series line{QLatin1String(kind.name), QPen(kind.color, 2), 4, LineChart::Side::Left, {}};
        line.points.reserve(qsizetype(m_points.size()));
        for (const HistoryPoint &point : m_points) {
            line.points.append({double(point.commit.date.toMSecsSinceEpoch()), double(point.counts.*kind.count)});
            // The highest single count, not the total: the four lines are drawn beside each other
            // and not stacked.
            highest = std::max(highest, point.counts.*kind.count);
        }
        series.push_back(std::move(line));
    }
    // A colour of its own and a dashed line, so legend and chart tell it from "Comment".
    QPen dashed(QColor(0xc0, 0x40, 0xc0), 2);
    dashed.setStyle(Qt::DashLine);
    LineChart::Series commentShare{QStringLiteral("Comment share"), dashed, 3, LineChart::Side::Right, {}};
    for (const HistoryPoint &point : m_points)
        commentShare.points.append({double(point.commit.date.toMSecsSinceEpoch()),
                                    share(point.counts.commentLines, point.counts.totalLines)});
    series.push_back(std::move(commentShare));
    // Five percent of room above the highest point: 2000 lines give an axis up to 2100. The floor
    // of 1 keeps the axis from having no height when all counts are 0.
    lines.max = double(std::max<qint64>(highest, 1)) * 1.05;

    m_view->setTimeAxis(time);
    m_view->setValueAxis(LineChart::Side::Left, lines);
    m_view->setValueAxis(LineChart::Side::Right, comments);
    m_view->setSeries(std::move(series));
    // The shown commit may be set before its history is built, so the marker is placed again for
    // each new set of points.
    markShownCommit();
}

int HistoryPage::shownPoint() const
{
    // Gives -1 when no commit is shown or when the shown one is not among the points, as can
    // happen when only every n-th commit is charted.
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (!m_shownCommit.isEmpty() && m_points[i].commit.hexId() == m_shownCommit)
            return int(i);
    }
    return -1;
}

void HistoryPage::setShownCommit(const QString &commit)
{
    m_shownCommit = commit;
    // A choice made earlier is forgotten, so the next Ctrl+click pairs with the commit now shown.
    m_firstChoice.clear();
    markShownCommit();
    markListedCommits();
}

void HistoryPage::fillCommitList()
{
    m_commits->clear();
    QList<QTreeWidgetItem *> items;
    // Newest on top, the reverse of m_points. A row number is therefore not a point's index, and
    // each item carries the full commit id for the lookups.
    for (auto point = m_points.rbegin(); point != m_points.rend(); ++point) {
        auto *item = new QTreeWidgetItem({point->commit.shortId, point->commit.date.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                          QString::number(point->counts.totalLines), point->commit.subject});
        item->setData(0, Qt::UserRole, point->commit.hexId());
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    m_commits->addTopLevelItems(items);
    // The subject, the last column, is left out, as its length varies freely.
    for (int column = 0; column < 3; ++column)
        m_commits->resizeColumnToContents(column);
    // The items are new and have a plain font, so the shown commit has to be marked again.
    markListedCommits();
}

// The shown commit in bold.
void HistoryPage::markListedCommits()
{
    for (int row = 0; row < m_commits->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = m_commits->topLevelItem(row);
        QFont font = item->font(0);
        // Set both ways, so that the commit shown before loses its bold font.
        font.setBold(!m_shownCommit.isEmpty() && item->data(0, Qt::UserRole).toString() == m_shownCommit);
        for (int column = 0; column < m_commits->columnCount(); ++column)
            item->setFont(column, font);
    }
}

void HistoryPage::chooseListedCommit(int row, Qt::KeyboardModifiers modifiers)
{
    // A click below the last row comes as row -1, for which there is no item, and is ignored.
    if (const QTreeWidgetItem *item = m_commits->topLevelItem(row))
        chooseCommit(item->data(0, Qt::UserRole).toString(), modifiers);
}

void HistoryPage::chooseCommit(const QString &commit, Qt::KeyboardModifiers modifiers)
{
    // Once the click is taken: what follows may run a count with its own event loop.
    if (!modifiers.testFlag(Qt::ControlModifier)) {
        // A plain click starts a new pair, so a Ctrl+click that follows compares against this
        // commit.
        m_firstChoice = commit;
        QMetaObject::invokeMethod(this, [this, commit] { Q_EMIT commitClicked(commit); }, Qt::QueuedConnection);
        return;
    }
    // Read before m_firstChoice is overwritten. After a click on A, Ctrl+click on B compares A
    // with B, and a further Ctrl+click on C compares B with C. Without an earlier click the shown
    // commit is the partner.
    const QString first = m_firstChoice.isEmpty() ? m_shownCommit : m_firstChoice;
    m_firstChoice = commit;
    // With no partner the commit is only remembered, and a commit is not compared with itself.
    if (first.isEmpty() || first == commit)
        return;
    const auto position = [this](const QString &id) {
        for (size_t i = 0; i < m_points.size(); ++i) {
            if (m_points[i].commit.hexId() == id)
                return qsizetype(i);
        }
        return qsizetype(-1);
    };
    // m_points runs from old to new, so the smaller position is the older side, whichever was
    // clicked first. An id that is not charted gets -1 and so counts as the older.
    const bool inOrder = position(first) <= position(commit);
    const QString older = inOrder ? first : commit, newer = inOrder ? commit : first;
    // Queued, so it runs after the list has handled the same mouse release; a selection made right
    // here could be changed by the list afterwards. The ids are captured by value, as
    // m_firstChoice may have changed by then.
    QMetaObject::invokeMethod(this, [this, older, newer] {
        // The two compared commits stay selected, whatever the click did to the rest.
        m_commits->clearSelection();
        for (int r = 0; r < m_commits->topLevelItemCount(); ++r) {
            QTreeWidgetItem *listed = m_commits->topLevelItem(r);
            const QString id = listed->data(0, Qt::UserRole).toString();
            listed->setSelected(id == older || id == newer);
        }
        Q_EMIT commitsCompared(older, newer);
    }, Qt::QueuedConnection);
}

void HistoryPage::markShownCommit()
{
    const int index = shownPoint();
    if (index < 0) {
        // Takes away a marker left from a commit shown earlier.
        m_view->setMarker(std::nullopt);
        return;
    }
    // The shown commit: a red upright line across the plot.
    m_view->setMarker(double(m_points[size_t(index)].commit.date.toMSecsSinceEpoch()), QStringLiteral("Shown commit"),
                      QPen(QColor(0xd0, 0x00, 0x00), 2));
}

// The index into m_points of the commit nearest to a position in the chart, or -1 when none is
// close enough.
int HistoryPage::pointAt(const QPoint &position) const
{
    if (m_points.empty() || m_view->isEmpty())
        return -1;
    const QPointF inChart(position);
    // The plot is widened by the pick distance on each side, so the first and last commits can be
    // hit from just outside it.
    if (!m_view->plotArea().adjusted(-PickDistance, -PickDistance, PickDistance, PickDistance).contains(inChart))
        return -1;
    // Along the time axis only: anywhere above or below a commit's points picks it.
    const QList<QPointF> &first = m_view->series().front().points;
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < first.size(); ++i) {
        // Only x is compared, so any series would do and the left axis is as good as the right.
        // With commits at x 100 and 140, a pointer at 118 is 18 and 22 pixels away and picks the
        // first.
        const double distance = std::abs(m_view->mapToPosition(first.at(i), LineChart::Side::Left).x() - inChart.x());
        // On equal distances the earlier index, so the older commit, stays.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return bestDistance <= PickDistance ? best : -1;
}

void HistoryPage::hoverAt(const QPoint &position)
{
    const int index = pointAt(position);
    // Away from the commits only the tooltip goes; the line below the chart keeps the last
    // commit's text, which can still be selected and copied.
    if (index < 0) {
        QToolTip::hideText();
        return;
    }
    const QString text = describe(m_points[size_t(index)]);
    m_hover->setText(text);
    m_hover->setToolTip(text);
    QToolTip::showText(m_view->mapToGlobal(position), text, m_view);
}

bool HistoryPage::eventFilter(QObject *watched, QEvent *event)
{
    // m_commits is tested first because the chart's filter is installed before the list is
    // created.
    if (m_commits && watched == m_commits->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            chooseListedCommit(m_commits->indexAt(mouse->position().toPoint()).row(), mouse->modifiers());
        // The event is passed on, not consumed, so the list still does its own selecting; this is
        // why chooseCommit() queues what it sets off.
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_view) {
        if (event->type() == QEvent::MouseMove) {
            hoverAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Buttons other than the left, and clicks away from a commit, give -1 and go on to the
            // default handling.
            const int index = mouse->button() == Qt::LeftButton ? pointAt(mouse->position().toPoint()) : -1;
            if (index >= 0 && mouse->modifiers().testFlag(Qt::ControlModifier)) {
                chooseCommit(m_points[size_t(index)].commit.hexId(), mouse->modifiers());
                return true;
            }
            if (index >= 0) {
                m_firstChoice = m_points[size_t(index)].commit.hexId();
                Q_EMIT commitClicked(m_firstChoice);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The way back from pointAt(): where a commit's point lies in the chart's own coordinates,
// measured on the first series. An empty chart or an index out of range gives the point (0, 0).
QPoint HistoryPage::pointPosition(int index) const
{
    if (m_view->isEmpty() || index < 0 || size_t(index) >= m_points.size())
        return {};
    return m_view->mapToPosition(m_view->series().front().points.at(index), LineChart::Side::Left).toPoint();
}
