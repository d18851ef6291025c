#pragma once

#include "CodeBaseParser.h"
#include "SortListViews.h"
#include "StackedBarChart.h"

#include <QPointer>
#include <QSplitter>
#include <QStringList>
#include <QWidget>

#include <vector>

// The per-language results of an all-languages run: one sortable row per language beside a chart
// of each language's lines split by kind.
class LanguagesPage : public QWidget
{
    Q_OBJECT
public:
    explicit LanguagesPage(QWidget *parent = nullptr);

    // Rows and bars in the order given (most lines first from SummarizeLanguages).
    void showSummaries(const std::vector<LanguageSummary> &summaries);
    void clear();

    static QStringList columnCaptions();
    static QStringList rowCells(const LanguageSummary &summary);

    TSortListView *list() const { return m_list; }
    // A bar per language, the most lines on top; no bars while the page is empty.
    StackedBarChart *chartView() const { return m_chartView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void shareRoom();

    QPointer<QSplitter> m_splitter;
    bool m_userSized = false;
    QPointer<TSortListView> m_list;
    QPointer<StackedBarChart> m_chartView;
};
