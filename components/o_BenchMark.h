#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

// The three units of one measured interval; all 0 until the first Stop.
class TqzBenchMarkResults : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double ElapsedTimeInMiliSeconds READ ElapsedTimeInMiliSeconds WRITE SetElapsedTimeInMiliSeconds)
    Q_PROPERTY(double ElapsedTimeInSeconds READ ElapsedTimeInSeconds WRITE SetElapsedTimeInSeconds)
    Q_PROPERTY(double ElapsedTimeInMinutes READ ElapsedTimeInMinutes WRITE SetElapsedTimeInMinutes)
public:
    explicit TqzBenchMarkResults(QObject *AOwner = nullptr);

    double ElapsedTimeInMiliSeconds() const { return FElapsedTimeInMiliSeconds; }
    void SetElapsedTimeInMiliSeconds(double Value) { FElapsedTimeInMiliSeconds = Value; }
    double ElapsedTimeInSeconds() const { return FElapsedTimeInSeconds; }
    void SetElapsedTimeInSeconds(double Value) { FElapsedTimeInSeconds = Value; }
    double ElapsedTimeInMinutes() const { return FElapsedTimeInMinutes; }
    void SetElapsedTimeInMinutes(double Value) { FElapsedTimeInMinutes = Value; }

    // Copies from a TqzBenchMarkResults (or a subclass); any other source, null included,
    // throws EConvertError and leaves the values as they were.
    virtual void Assign(const QObject *Source);

private:
    double FElapsedTimeInSeconds = 0.0;
    double FElapsedTimeInMinutes = 0.0;
    double FElapsedTimeInMiliSeconds = 0.0;
};

// Free texts that only appear in the report.
class TqzBenchMarkInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ProcedureName READ ProcedureName WRITE SetProcedureName)
    Q_PROPERTY(QString ProcedureDescription READ ProcedureDescription WRITE SetProcedureDescription)
public:
    explicit TqzBenchMarkInfo(QObject *AOwner = nullptr);

    QString ProcedureName() const { return FProcedureName; }
    void SetProcedureName(const QString &Value) { FProcedureName = Value; }
    QString ProcedureDescription() const { return FProcedureDescription; }
    void SetProcedureDescription(const QString &Value) { FProcedureDescription = Value; }

    // Copies from a TqzBenchMarkInfo (or a subclass); anything else throws EConvertError.
    virtual void Assign(const QObject *Source);

private:
    QString FProcedureName;
    QString FProcedureDescription;
};

// Stopwatch on the monotonic clock; optionally writes a 12-line report into another object: as its
// caption (a string "Caption" property, a group box's title, a form's or bare frame's window title),
// as its text (a string "Text" property, a combo box's current text) and as more lines (a
// string-list "Lines" property, a plain or rich text edit).
class TqzBenchMark : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active)
    Q_PROPERTY(bool DisplayOutPut READ DisplayOutPut WRITE SetDisplayOutPut)
    Q_PROPERTY(QObject *OutPutControl READ OutPutControl WRITE SetOutPutControl)
    Q_PROPERTY(TqzBenchMarkInfo *BenchMarkInfo READ BenchMarkInfo WRITE SetBenchMarkInfo)
    Q_PROPERTY(TqzBenchMarkResults *BenchMarkResults READ BenchMarkResults WRITE SetBenchMarkResults)
public:
    explicit TqzBenchMark(QObject *AOwner = nullptr);
    ~TqzBenchMark() override;

    bool Active() const { return FActive; }
    bool DisplayOutPut() const { return FDisplayOutPut; }
    void SetDisplayOutPut(bool Value) { FDisplayOutPut = Value; }
    // Referred to, not owned: becomes null by itself when the object is destroyed.
    QObject *OutPutControl() const { return FOutPutControl.data(); }
    void SetOutPutControl(QObject *Value);
    // Owned for the stopwatch's lifetime; the setters copy with Assign (null or a foreign
    // class throws EConvertError).
    TqzBenchMarkInfo *BenchMarkInfo() const { return FBenchMarkInfo.get(); }
    void SetBenchMarkInfo(TqzBenchMarkInfo *Value);
    TqzBenchMarkResults *BenchMarkResults() const { return FBenchMarkResults.get(); }
    void SetBenchMarkResults(TqzBenchMarkResults *Value);

    virtual void Start();
    // Without any Start before, the interval has no frequency and measures 0.
    virtual void Stop();

    // Times the parameterless invokable method (slot or Q_INVOKABLE) of AObject's class or its
    // ancestors whose name equals MethodName without regard to case. The object and the name are
    // recorded for later reports whether or not the method exists; an unknown name or a null
    // object times nothing. An exception from the method passes out with Active left true.
    void RunProcedure(QObject *AObject, const QString &MethodName);

protected:
    virtual void WriteOutPut();
    virtual QString GetOutPutText() const;

    // Neither owned nor watched: only the class name kept beside it is read afterwards.
    QObject *FObjectRunningProcedure = nullptr;
    QString FObjectRunningProcedureClassName;
    QString FMethodName;

private:
    bool FActive = false;
    QPointer<QObject> FOutPutControl;
    std::unique_ptr<TqzBenchMarkResults> FBenchMarkResults;
    qint64 FFrequency = 0;
    qint64 FStartCount = 0;
    qint64 FStopCount = 0;
    bool FDisplayOutPut = false;
    std::unique_ptr<TqzBenchMarkInfo> FBenchMarkInfo;
};
