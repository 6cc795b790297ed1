#pragma once

#include <QObject>
#include <utility>

class QWidget;

namespace orbela {

// Shows an error that ended a command in the standard error box, then makes sure one window of
// the program takes input again (`fallback` when none does).
void reportError(const char *message, QWidget *fallback);

// Runs one entry point from Qt: an error never crosses into Qt, it reaches the error box.
template<typename F> void guarded(QWidget *window, F &&handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception &error) {
        reportError(error.what(), window);
    } catch (...) {
        reportError("Unknown error", window);
    }
}

// connect() for a handler of `window`, run through guarded().
template<typename Sender, typename Signal, typename Window>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, Window *window,
                                       void (Window::*handler)())
{
    return QObject::connect(sender, signal, window,
                            [window, handler] { guarded(window, [&] { (window->*handler)(); }); });
}

} // namespace orbela
