/*
 * Compares two revisions of a folder on a detached thread and shows the result as a language table
 * above a file table. compare() makes a Comparison that the page and its thread share; the thread
 * fills in a result, an error or the stopped mark, and finish() then runs on the page's thread and
 * hands a result to showResult(). Meanwhile a timer polls the shared atomic counters for the
 * progress bar. The page knows the current comparison by its pointer, so dropping that pointer is
 * enough to have a late ending ignored.
 */
#include "ChangesPage.h"

#include "DetachedThreads.h"
#include "DiffReport.h"
#include "Exceptions.h"
#include "RunProgress.h"
#include "SortListViews.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// A report table's rows; the columns from `firstNumber` on sort as numbers.
class TableRows : public TSortRowSource
{
public:
    TableRows(QList<QStringList> rows, int firstNumber)
        : m_rows(std::move(rows))
        , m_firstNumber(firstNumber)
    {
    }

    int Count() const override { return int(m_rows.size()); }
    QStringList Cells(int source) const override { return m_rows.at(source); }
    // A column past the row's end reads as an empty string, while `source` must be a valid row.
    QString Cell(int source, int column) const override { return m_rows.at(source).value(column); }
    // Gives one key per row, in source order, or false with `keys` untouched for a text column. A
    // cell that is absent or not a plain integer gets the key 0.
    bool NumericKeys(int column, std::vector<qint64> &keys) const override
    {
        if (column < m_firstNumber)
            return false;
        keys.clear();
        keys.reserve(size_t(m_rows.size()));
        for (const QStringList &row : m_rows)
            keys.push_back(row.value(column).toLongLong());
        return true;
    }

private:
    QList<QStringList> m_rows;
    int m_firstNumber;
};

// The parent owns the list. With a splitter as parent the list also becomes its next pane, so the
// order of the calls is the order on screen.
TSortModelView *createList(const QString &name, const QStringList &captions, int firstWidth, QWidget *parent)
{
    auto *list = new TSortModelView(parent);
    list->setObjectName(name);
    list->header()->setSectionsMovable(false);
    list->header()->setStretchLastSection(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int column = 0; column < captions.size(); ++column)
        list->AddColumn(captions.at(column), column == 0 ? firstWidth : 75);
    return list;
}

} // namespace

// One comparison, shared by the page and its thread.
struct ChangesPage::Comparison
{
    Request request;
    // Set on the window's thread and read by the comparison while it runs, hence atomic.
    std::atomic<bool> stop{false};
    TreeDiffProgress progress;
    // Written by the thread, read once it has finished.
    std::optional<TreeDiffResult> result;
    // Kept apart from `error`, so that finish() can report a stop with the files done so far
    // instead of as a failure.
    bool stopped = false;
    QString error;
};

ChangesPage::ChangesPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ChangesPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 2);
    layout->setSpacing(2);
    auto *bar = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblChangesStatus"));
    // With the width ignored, a long status text can't force the page to grow wider.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ChangesProgressBar"));
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("btnChangesStop"));
    connect(m_stop, &QPushButton::clicked, this, &ChangesPage::stop);
    bar->addWidget(m_status, 1);
    bar->addWidget(m_progress);
    bar->addWidget(m_stop);
    layout->addLayout(bar);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("ChangesSplitter"));
    splitter->setChildrenCollapsible(false);
    m_languages = createList(QStringLiteral("ChangesLanguagesView"), vnto::DiffLanguageColumnCaptions(), 120, splitter);
    m_files = createList(QStringLiteral("ChangesFilesView"), vnto::DiffFileColumnCaptions(), 320, splitter);
    // The indices follow the order in which the two lists were created: languages are 0, files are
    // 1.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);

    m_follow.setInterval(100);
    connect(&m_follow, &QTimer::timeout, this, &ChangesPage::follow);
    showIdle();
}

ChangesPage::~ChangesPage()
{
    // Only the flag is set. The thread holds its own reference to the Comparison, so the flag and
    // counters it uses outlive the page.
    if (m_comparison)
        m_comparison->stop = true;
}

QString ChangesPage::status() const
{
    return m_status->text();
}

void ChangesPage::showIdle()
{
    m_follow.stop();
    m_progress->setVisible(false);
    m_stop->setVisible(false);
}

void ChangesPage::clear()
{
    // Letting go of the pointer makes the running comparison stale: its ending no longer equals
    // m_comparison, so neither finish() nor comparisonEnded() follows for it.
    if (m_comparison) {
        m_comparison->stop = true;
        m_comparison.reset();
    }
    m_result.reset();
    m_oldName.clear();
    m_newName.clear();
    m_languages->ClearRows();
    m_files->ClearRows();
    m_status->clear();
    m_status->setToolTip(QString());
    showIdle();
}

void ChangesPage::compare(const Request &request)
{
    // Must come before the names are set, as it empties them along with the old result and rows.
    clear();
    m_oldName = request.oldName;
    m_newName = request.newName;
    auto state = std::make_shared<Comparison>();
    state->request = request;
    m_comparison = state;
    // A range of 0 to 0 shows a busy bar until follow() sees a total.
    m_progress->setRange(0, 0);
    m_progress->setVisible(true);
    m_stop->setVisible(true);
    m_status->setText(QStringLiteral("Comparing %1 with %2...").arg(request.oldName, request.newName));

    // The work captures `state` and not the page. This copy also keeps the stop flag and the
    // counters alive, to which `settings` holds bare pointers.
    DetachedThreads::start(QStringLiteral("Changes"), [state] {
        TreeDiffSettings settings = state->request.settings;
        settings.stop = &state->stop;
        settings.progress = &state->progress;
        try {
            state->result = DiffTrees({state->request.folder, state->request.oldRevision},
                                      {state->request.folder, state->request.newRevision}, settings);
        } catch (const EAnalysisStopped &) {
            state->stopped = true;
        } catch (const std::exception &error) {
            state->error = QString::fromUtf8(error.what());
        }
    }, this, [this, state] {
        // False for a comparison that clear() or a later compare() has replaced.
        if (state == m_comparison)
            finish();
    });
    m_follow.start();
}

void ChangesPage::stop()
{
    if (m_comparison)
        m_comparison->stop = true;
}

void ChangesPage::follow()
{
    if (!m_comparison)
        return;
    // Relaxed loads suffice, as the numbers only move the bar and no other data is read on their
    // strength. While the total is 0 the bar stays busy.
    const qint64 total = m_comparison->progress.total.load(std::memory_order_relaxed);
    if (total > 0) {
        // The bar takes int only, so both numbers are capped: a total of 3,000,000,000 becomes
        // 2,147,483,647.
        m_progress->setRange(0, int(std::min<qint64>(total, INT_MAX)));
        m_progress->setValue(int(std::min<qint64>(m_comparison->progress.done.load(std::memory_order_relaxed), INT_MAX)));
    }
}

void ChangesPage::finish()
{
    // Emptied before the signal goes out, so a receiver sees isComparing() as false and may start
    // the next comparison. `ended` keeps the state alive until this method returns.
    const std::shared_ptr<Comparison> ended = std::exchange(m_comparison, nullptr);
    showIdle();
    // Goes by how the thread ended, not by the stop flag: a comparison that completes although
    // Stop was pressed still shows its result.
    if (ended->stopped) {
        m_status->setText(QStringLiteral("Comparison of %1 with %2 stopped after %3; choose the commits again to start over.")
                              .arg(m_oldName, m_newName, FormatFilesDone(ended->progress.done, ended->progress.total)));
    } else if (!ended->error.isEmpty()) {
        m_status->setText(QStringLiteral("No comparison of %1 with %2: %3").arg(m_oldName, m_newName, ended->error));
    } else {
        // The thread is done with the result by now, so it can be moved out rather than copied.
        m_result = std::move(ended->result);
        showResult();
    }
    Q_EMIT comparisonEnded();
}

// Needs m_result to be set, as finish() does just before the call.
void ChangesPage::showResult()
{
    const TreeDiffResult &result = *m_result;
    QList<QStringList> languages;
    for (const LanguageChanges &language : SummarizeChanges(result))
        languages << vnto::DiffLanguageRowCells(language);
    // Column 0 sorts as text, the others as numbers.
    m_languages->SetRowSource(std::make_unique<TableRows>(std::move(languages), 1));
    m_languages->SortRows();
    QList<QStringList> files;
    files.reserve(qsizetype(result.files.size()));
    for (const FileChange &file : result.files)
        files << vnto::DiffFileRowCells(file);
    // The first three columns sort as text, the numbers start at column 3.
    m_files->SetRowSource(std::make_unique<TableRows>(std::move(files), 3));
    m_files->SortRows();

    const ChangeCounts total = TotalChanges(result);
    const QLocale locale;
    QString text = QStringLiteral("Changes from %1 to %2: %3, %4 lines added, %5 removed")
                       .arg(m_oldName, m_newName, FormatFiles(qint64(result.files.size())),
                            locale.toString(total.gitAdded()), locale.toString(total.gitRemoved()));
    // The status gives only the number of skipped files; the paths and reasons go to its tooltip,
    // one per line. With none skipped the tooltip is set to empty.
    QString skipped;
    if (!result.skipped.empty()) {
        text += QStringLiteral("; %1 skipped").arg(FormatFiles(qint64(result.skipped.size())));
        for (const SkippedFile &file : result.skipped)
            skipped += file.path + QLatin1String(": ") + file.reason + u'\n';
    }
    m_status->setText(text);
    m_status->setToolTip(skipped.trimmed());
}

QByteArray ChangesPage::reportHtml() const
{
    // Empty while a comparison runs, too, since compare() drops the earlier result first.
    if (!m_result)
        return {};
    return vnto::FormatHtml(vnto::DiffReportDocument({*m_result, m_oldName, m_newName}));
}
