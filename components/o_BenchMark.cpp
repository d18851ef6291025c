#include "o_BenchMark.h"

#include "Exceptions.h"
#include "NumberFormat.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

qint64 QueryCounter() noexcept
{
    return qint64(Clock::now().time_since_epoch().count());
}

constexpr qint64 QueryFrequency() noexcept
{
    return qint64(Clock::period::den / Clock::period::num);
}

[[noreturn]] void RaiseAssign(const QObject *Source, const QObject *Dest)
{
    RaiseAssignError(Source ? Source->metaObject()->className() : nullptr, Dest->metaObject()->className());
}

// A writable property of the given type whose name equals Name without regard to case.
QMetaProperty FindProperty(const QObject *Object, QLatin1String Name, int TypeId)
{
    const QMetaObject *meta = Object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (QLatin1String(property.name()).compare(Name, Qt::CaseInsensitive) == 0
            && property.metaType().id() == TypeId && property.isWritable())
            return property;
    }
    return {};
}

// Plain and rich text edits keep their lines as the blocks of their document.
QTextDocument *LinesDocument(QObject *Object)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(Object))
        return plain->document();
    if (auto *rich = qobject_cast<QTextEdit *>(Object))
        return rich->document();
    return nullptr;
}

// Widgets whose text Qt keeps under another name than "text": a combo box's current text.
void WriteWidgetText(QObject *Object, const QString &Report)
{
    // An editable combo box shows the report; a list-only one selects an item of that text, if any.
    if (auto *combo = qobject_cast<QComboBox *>(Object))
        combo->setCurrentText(Report);
}

// The caption of a panel or form, which Qt keeps under other names: a group box's title, and the
// window title of a form (a window with no text of its own) or of a bare frame, our panels, which
// paint no caption but keep the one every widget has.
void WriteWidgetCaption(QObject *Object, const QString &Report, bool HasOwnText)
{
    if (auto *group = qobject_cast<QGroupBox *>(Object)) {
        group->setTitle(Report);
        return;
    }
    auto *widget = qobject_cast<QWidget *>(Object);
    if (!widget)
        return;
    const bool panel = widget->metaObject() == &QFrame::staticMetaObject;
    const bool form = widget->isWindow() && !HasOwnText;
    if (panel || form)
        widget->setWindowTitle(Report);
}

void AppendLines(QTextDocument *Document, const QStringList &Lines)
{
    QTextCursor cursor(Document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    bool needBlock = !Document->isEmpty();
    for (const QString &line : Lines) {
        if (needBlock)
            cursor.insertBlock();
        cursor.insertText(line);
        needBlock = true;
    }
    cursor.endEditBlock();
}

} // namespace

TqzBenchMarkResults::TqzBenchMarkResults(QObject *AOwner)
    : QObject(AOwner)
{
}

void TqzBenchMarkResults::Assign(const QObject *Source)
{
    const auto *source = qobject_cast<const TqzBenchMarkResults *>(Source);
    if (!source)
        RaiseAssign(Source, this);
    FElapsedTimeInSeconds = source->FElapsedTimeInSeconds;
    FElapsedTimeInMinutes = source->FElapsedTimeInMinutes;
    FElapsedTimeInMiliSeconds = source->FElapsedTimeInMiliSeconds;
}

TqzBenchMarkInfo::TqzBenchMarkInfo(QObject *AOwner)
    : QObject(AOwner)
{
}

void TqzBenchMarkInfo::Assign(const QObject *Source)
{
    const auto *source = qobject_cast<const TqzBenchMarkInfo *>(Source);
    if (!source)
        RaiseAssign(Source, this);
    FProcedureName = source->FProcedureName;
    FProcedureDescription = source->FProcedureDescription;
}

TqzBenchMark::TqzBenchMark(QObject *AOwner)
    : QObject(AOwner)
    , FBenchMarkResults(std::make_unique<TqzBenchMarkResults>())
    , FBenchMarkInfo(std::make_unique<TqzBenchMarkInfo>())
{
}

TqzBenchMark::~TqzBenchMark()
{
    FBenchMarkResults.reset();
    FBenchMarkInfo.reset();
}

void TqzBenchMark::SetOutPutControl(QObject *Value)
{
    FOutPutControl = Value;
}

void TqzBenchMark::SetBenchMarkInfo(TqzBenchMarkInfo *Value)
{
    FBenchMarkInfo->Assign(Value);
}

void TqzBenchMark::SetBenchMarkResults(TqzBenchMarkResults *Value)
{
    FBenchMarkResults->Assign(Value);
}

void TqzBenchMark::Start()
{
    FActive = true;
    FFrequency = QueryFrequency();
    FStartCount = QueryCounter();
}

void TqzBenchMark::Stop()
{
    FStopCount = QueryCounter();
    const qint64 ticks = FStopCount - FStartCount;
    // Before any Start there is no frequency: the interval is defined as 0 rather than a division by zero.
    const double seconds = FFrequency > 0 ? double(ticks) / double(FFrequency) : 0.0;
    FBenchMarkResults->SetElapsedTimeInSeconds(seconds);
    const double stored = FBenchMarkResults->ElapsedTimeInSeconds();
    FBenchMarkResults->SetElapsedTimeInMiliSeconds(stored * 1000.0);
    FBenchMarkResults->SetElapsedTimeInMinutes(stored / 60.0);
    FActive = false;
    if (FDisplayOutPut)
        WriteOutPut();
}

void TqzBenchMark::RunProcedure(QObject *AObject, const QString &MethodName)
{
    FObjectRunningProcedure = AObject;
    FObjectRunningProcedureClassName = AObject ? QString::fromLatin1(AObject->metaObject()->className()) : QString();
    FMethodName = MethodName;
    if (!AObject)
        return;

    // From the end: a subclass's methods come last, and one of them hides an ancestor's of that name.
    const QMetaObject *meta = AObject->metaObject();
    int found = -1;
    for (int i = meta->methodCount() - 1; i >= 0 && found < 0; --i) {
        const QMetaMethod method = meta->method(i);
        if ((method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method)
            && method.parameterCount() == 0
            && QString::fromUtf8(method.name()).compare(MethodName, Qt::CaseInsensitive) == 0)
            found = i;
    }
    if (found < 0)
        return;

    // The object's own meta-call: an exception from the method unwinds through code built with
    // exceptions only, and leaves the stopwatch active.
    void *noReturnValue[] = {nullptr};
    Start();
    AObject->qt_metacall(QMetaObject::InvokeMetaMethod, found, noReturnValue);
    Stop();
}

QString TqzBenchMark::GetOutPutText() const
{
    const QString crlf = QStringLiteral("\r\n");
    const QString tail = QStringLiteral("        ") + crlf;
    const bool hasObject = FObjectRunningProcedure != nullptr;
    return QStringLiteral("<----------------------->") + crlf
        + QStringLiteral("QZ BenchMarkComponent    ") + crlf
        + QStringLiteral("-----Object Run Info-----") + crlf
        + QStringLiteral("Procedure Run :") + (hasObject ? FMethodName : QString()) + tail
        + QStringLiteral("Object        :") + (hasObject ? FObjectRunningProcedureClassName : QString()) + tail
        + QStringLiteral("-----------Info----------") + crlf
        + QStringLiteral("ProcedureName :") + FBenchMarkInfo->ProcedureName() + tail
        + QStringLiteral("ProcedureDescr:") + FBenchMarkInfo->ProcedureDescription() + tail
        + QStringLiteral("-------Time Results------") + crlf
        + QStringLiteral("MilliSeconds  :") + FormatFixed(FBenchMarkResults->ElapsedTimeInMiliSeconds()) + tail
        + QStringLiteral("Seconds       :") + FormatFixed(FBenchMarkResults->ElapsedTimeInSeconds()) + tail
        + QStringLiteral("Minutes       :") + FormatFixed(FBenchMarkResults->ElapsedTimeInMinutes()) + tail;
}

void TqzBenchMark::WriteOutPut()
{
    QObject *output = FOutPutControl.data();
    if (!output)
        return;

    const QMetaProperty text = FindProperty(output, QLatin1String("Text"), QMetaType::QString);
    const bool hasOwnText = text.isValid() || qobject_cast<QComboBox *>(output) || LinesDocument(output);
    if (const QMetaProperty caption = FindProperty(output, QLatin1String("Caption"), QMetaType::QString); caption.isValid())
        caption.write(output, GetOutPutText());
    else
        WriteWidgetCaption(output, GetOutPutText(), hasOwnText);
    // A change handler behind a property may destroy the output: look again before each write.
    if (!FOutPutControl)
        return;
    if (text.isValid())
        text.write(output, GetOutPutText());
    else
        WriteWidgetText(output, GetOutPutText());
    if (!FOutPutControl)
        return;

    QStringList lines = GetOutPutText().split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    if (const QMetaProperty list = FindProperty(output, QLatin1String("Lines"), QMetaType::QStringList); list.isValid()) {
        QStringList current = list.read(output).toStringList();
        current += lines;
        list.write(output, current);
    } else if (QTextDocument *document = LinesDocument(output)) {
        AppendLines(document, lines);
    }
}
