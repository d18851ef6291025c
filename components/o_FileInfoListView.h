#pragma once

#include "o_FileInfo.h"

#include <QPointer>
#include <QTreeWidget>

// A key/value list of one file's version information; refilled whenever its FileName is
// accepted and whenever it is placed on a window.
class TqzFileInfoListView : public QTreeWidget
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)

public:
    explicit TqzFileInfoListView(QWidget *AOwner = nullptr);

    QString FileName() const { return FFileName; }
    // Throws EVntoError "<name> file does not exist!" for a non-blank name of a missing file.
    void SetFileName(const QString &Value);

    // Caption and value of a row; "" outside the rows.
    QString RowCaption(int row) const;
    QString RowValue(int row) const;

protected:
    void changeEvent(QEvent *event) override;
    void FillItems();

    QString FFileName;
    QPointer<TqzFileInfo> FFileInfo; // a child object: freed with the list view
};
