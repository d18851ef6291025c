#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QWidget;

// The application's title: message boxes carry it as their caption.
inline constexpr char ApplicationTitle[] = "Varnetto(VNTO)";

// The one place a failure reaches the user: the message of the exception in flight, shown in a
// message box titled ApplicationTitle. Call only from inside a catch block.
void HandleCurrentException(QWidget *parent = nullptr) noexcept;

// The text shown for an exception: its own message, or a fixed text for unknown kinds.
QString ExceptionMessage(const std::exception_ptr &error);

// Replaces the message box (tests, batch runs); an empty function restores the box. Returns the
// previous presenter.
using ExceptionPresenter = std::function<void(QWidget *parent, const QString &message)>;
ExceptionPresenter SetExceptionPresenter(ExceptionPresenter presenter);

// Runs a command so that nothing it throws travels on through Qt's event loop.
template <class Command>
void RunGuarded(QWidget *parent, Command &&command) noexcept
{
    try {
        std::forward<Command>(command)();
    } catch (...) {
        HandleCurrentException(parent);
    }
}
