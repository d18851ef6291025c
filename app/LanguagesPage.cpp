#include "LanguagesPage.h"

#include "NumberFormat.h"
#include "ResultsTable.h"
#include "SortListViews.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>

#include <algorithm>
#include <array>

namespace {

// The kinds in the chart, coloured as the gauges of the graphical view.
struct KindBar
{
    const char *name;
    QColor color;
    qint64 (*count)(const TqzLineCounts &);
};

const std::array<KindBar, 4> &kindBars()
{
    static const std::array<KindBar, 4> bars{{
        {"Normal", QColor(0x00, 0x80, 0x00), [](const TqzLineCounts &c) { return c.normalLines; }},
        {"Mixed", QColor(0x80, 0x00, 0x00), [](const TqzLineCounts &c) { return c.mixedLines; }},
        {"Comment", QColor(0x00, 0x00, 0x80), [](const TqzLineCounts &c) { return c.commentLines; }},
        {"Empty", QColor(0x80, 0x80, 0x00), [](const TqzLineCounts &c) { return c.emptyLines; }},
    }};
    return bars;
}

constexpr int FirstCountColumn = 1;   // Files
constexpr int FirstPercentColumn = 7; // Normal%

template <class T>
int compareValues(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Counts and shares sort by value, the language's name as text.
void sortByValue(QObject *, int column, const QString &a, const QString &b, int &result, bool &handled)
{
    if (column >= FirstCountColumn && column < FirstPercentColumn) {
        result = compareValues(a.trimmed().toLongLong(), b.trimmed().toLongLong());
        handled = true;
    } else if (column >= FirstPercentColumn) {
        // A handful of rows: the locale's own parsing is quick enough here.
        const QLocale locale = QLocale::system();
        result = compareValues(locale.toDouble(a.trimmed()), locale.toDouble(b.trimmed()));
        handled = true;
    }
}

} // namespace

LanguagesPage::LanguagesPage(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("LanguagesSplitter"));
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);

    m_splitter = splitter;
    m_list = new TSortListView(splitter);
    m_list->setObjectName(QStringLiteral("LanguagesListView"));
    m_list->header()->setSectionsMovable(false);
    // Every figure and caption whole; the language's name takes what is left.
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    static constexpr std::array<int, 11> Widths{90, 40, 50, 50, 45, 55, 45, 55, 55, 55, 55};
    const QStringList captions = columnCaptions();
    for (int column = 0; column < captions.size(); ++column)
        m_list->AddColumn(captions.at(column), Widths.at(std::size_t(column)));
    m_list->SetOnCustomSort(&sortByValue);

    m_chartView = new StackedBarChart(splitter);
    m_chartView->setObjectName(QStringLiteral("LanguagesChartView"));
    QFont chartFont = font();
    chartFont.setPointSizeF(7.5);
    m_chartView->setFont(chartFont);

    // The list scrolls sideways; the chart needs the width to name its bars.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({420, 480});
    connect(splitter, &QSplitter::splitterMoved, this, [this] { m_userSized = true; });
}

QStringList LanguagesPage::columnCaptions()
{
    return {QStringLiteral("Language"), QStringLiteral("Files"),   QStringLiteral("Total"),
            QStringLiteral("Normal"),   QStringLiteral("Mixed"),   QStringLiteral("Comment"),
            QStringLiteral("Empty"),    QStringLiteral("Normal%"), QStringLiteral("Mixed%"),
            QStringLiteral("Com.%"),    QStringLiteral("Empty%")};
}

QStringList LanguagesPage::rowCells(const LanguageSummary &summary)
{
    QStringList cells{summary.name, QString::number(summary.files)};
    AppendCountCells(cells, summary.counts);
    return cells;
}

void LanguagesPage::clear()
{
    m_list->ClearRows();
    m_chartView->clear();
}

void LanguagesPage::showSummaries(const std::vector<LanguageSummary> &summaries)
{
    clear();
    QList<QTreeWidgetItem *> rows;
    for (const LanguageSummary &summary : summaries)
        rows.append(new QTreeWidgetItem(rowCells(summary)));
    m_list->addTopLevelItems(rows);
    // The header keeps its arrow across runs, so the new rows take the order it shows.
    m_list->SortRows();
    if (summaries.empty())
        return;

    QStringList categories;
    for (const LanguageSummary &summary : summaries)
        categories.append(summary.name);
    std::vector<StackedBarChart::Stack> stacks;
    for (const KindBar &kind : kindBars()) {
        StackedBarChart::Stack stack{QString::fromLatin1(kind.name), kind.color, {}};
        for (const LanguageSummary &summary : summaries)
            stack.values.append(double(kind.count(summary.counts)));
        stacks.push_back(std::move(stack));
    }
    m_chartView->setData(categories, std::move(stacks));
    shareRoom();
}

void LanguagesPage::shareRoom()
{
    // The table as wide as its columns (and the frame and scroll bar), up to half the page when
    // the chart would be left less than that; the chart takes the rest.
    const int total = m_splitter->width() > 0 ? m_splitter->width() : 900;
    int wanted = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < m_list->columnCount(); ++column)
        wanted += m_list->header()->sectionSize(column);
    const int chartMinimum = 320;
    const int table = std::min(wanted, std::max(total / 2, total - chartMinimum));
    m_splitter->setSizes({table, std::max(total - table, 1)});
}

void LanguagesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_list->topLevelItemCount() > 0 && !m_userSized)
        shareRoom();
}
