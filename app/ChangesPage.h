#pragma once

#include "TreeDiff.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class TSortModelView;

// What changed in a folder between two commits: one sortable row per language and one per file,
// with the columns of `vnto diff`. The comparison runs on a thread of its own, with progress and
// a Stop, while the window stays in use.
class ChangesPage : public QWidget
{
    Q_OBJECT
public:
    explicit ChangesPage(QWidget *parent = nullptr);
    // Never waits for a comparison: it is told to stop and ends on its own (DetachedThreads).
    ~ChangesPage() override;

    struct Request
    {
        QString folder;
        QString oldRevision;
        QString newRevision;
        // How the report names the two sides.
        QString oldName;
        QString newName;
        TreeDiffSettings settings; // its stop and progress are the page's own
    };
    // Drops what the page shows (and a comparison in flight) and compares anew.
    void compare(const Request &request);
    void stop();
    void clear();
    bool isComparing() const { return bool(m_comparison); }
    // Neither a comparison nor its result: the page has nothing to show.
    bool isEmpty() const { return !m_comparison && !m_result; }

    // The finished comparison, null before one has ended well.
    const TreeDiffResult *result() const { return m_result ? &*m_result : nullptr; }
    QString oldName() const { return m_oldName; }
    QString newName() const { return m_newName; }
    // The report `vnto diff OLD NEW --format html` writes for the same two sides.
    QByteArray reportHtml() const;

    QString status() const;
    TSortModelView *languages() const { return m_languages; }
    TSortModelView *files() const { return m_files; }
    QPushButton *stopButton() const { return m_stop; }

Q_SIGNALS:
    // A comparison ended: finished, stopped or failed.
    void comparisonEnded();

private:
    struct Comparison;

    void finish();
    void follow();
    void showResult();
    void showIdle();

    QPointer<QLabel> m_status;
    QPointer<QProgressBar> m_progress;
    QPointer<QPushButton> m_stop;
    QPointer<TSortModelView> m_languages;
    QPointer<TSortModelView> m_files;
    std::optional<TreeDiffResult> m_result;
    QString m_oldName;
    QString m_newName;
    // The comparison in flight, shared with its thread; a finished one that is not this is stale.
    std::shared_ptr<Comparison> m_comparison;
    QTimer m_follow;
};
