#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <utility>

// Reads ten entries of a file's version information whenever FileName is set; a blank name
// stands for the running executable. Needs no more than a QCoreApplication.
class TqzFileInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString CompanyName READ CompanyName)
    Q_PROPERTY(QString FileDescription READ FileDescription)
    Q_PROPERTY(QString FileVersion READ FileVersion)
    Q_PROPERTY(int FileVersionAsNumeric READ FileVersionAsNumeric)
    Q_PROPERTY(QString InternalName READ InternalName)
    Q_PROPERTY(QString LegalCopyright READ LegalCopyright)
    Q_PROPERTY(QString LegalTrademarks READ LegalTrademarks)
    Q_PROPERTY(QString OriginalFilename READ OriginalFilename)
    Q_PROPERTY(QString ProductName READ ProductName)
    Q_PROPERTY(QString ProductVersion READ ProductVersion)
    Q_PROPERTY(QString Comments READ Comments)

public:
    explicit TqzFileInfo(QObject *AOwner = nullptr);

    QString FileName() const { return FFileName; }
    void SetFileName(const QString &Value);

    QString CompanyName() const { return FCompanyName; }
    QString FileDescription() const { return FFileDescription; }
    QString FileVersion() const { return FFileVersion; }
    int FileVersionAsNumeric() const;
    QString InternalName() const { return FInternalName; }
    QString LegalCopyright() const { return FLegalCopyright; }
    QString LegalTrademarks() const { return FLegalTrademarks; }
    QString OriginalFilename() const { return FOriginalFilename; }
    QString ProductName() const { return FProductName; }
    QString ProductVersion() const { return FProductVersion; }
    QString Comments() const { return FComments; }

    // The value of any key in the first translation's string table, or "". Loads the block of
    // the current file into a buffer of its own, so it works outside a read as well.
    Q_INVOKABLE QString QueryValue(const QString &S);
    // No layout is defined for it.
    Q_INVOKABLE QString AllInfoAsIni() const { return QString(); }

    // The running program's executable, also without an application object.
    static QString ExecutablePath();

private:
    void ReadFileInfo();
    QString QueryStringValue(const QByteArray &Block, const QString &S);
    void ClearValues();

    qsizetype FVerSize = 0;
    QString FVerKey;
    QString FCompanyName;
    QString FLegalCopyright;
    QString FLegalTrademarks;
    QString FOriginalFilename;
    QString FInternalName;
    QString FFileDescription;
    QString FFileName;
    QString FFileVersion;
    QString FProductVersion;
    QString FProductName;
    QString FComments;
};

// The ten rows a version list shows, in order: caption and value (Comments is not shown).
QList<std::pair<QString, QString>> FileInfoRows(const TqzFileInfo &AInfo);

// A non-blank name that is no existing file raises EVntoError "<name> file does not exist!";
// a blank name stands for the running program and passes.
void CheckFileInfoName(const QString &AFileName);
