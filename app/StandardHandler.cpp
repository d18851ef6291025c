/*
 * Turns the exception being handled into a message and shows it through the presenter set, or in a
 * modal box when none is.
 */
#include "StandardHandler.h"

#include "Exceptions.h"

#include <QMessageBox>

#include <new>

namespace {

// Starts empty on first use; the reference lets SetExceptionPresenter replace the one shared
// instance.
ExceptionPresenter &presenter()
{
    static ExceptionPresenter current;
    return current;
}

void showMessageBox(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle), message,
                    QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

// `error` must not be null. bad_alloc derives from std::exception, so its handler has to come
// first.
QString ExceptionMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EVntoError &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("An unexpected error occurred");
    }
}

// Call it from inside a catch block, where current_exception() is not null.
void HandleCurrentException(QWidget *parent) noexcept
{
    try {
        const QString message = ExceptionMessage(std::current_exception());
        if (presenter())
            presenter()(parent, message);
        else
            showMessageBox(parent, message);
    } catch (...) {
        // Showing the failure failed too (no memory left for the box): nothing more can be said.
    }
}

// Returns the previous presenter, so a caller can put it back.
ExceptionPresenter SetExceptionPresenter(ExceptionPresenter next)
{
    return std::exchange(presenter(), std::move(next));
}
