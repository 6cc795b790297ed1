#include "widgets/guarded.h"

#include "widgets/dialog_services.h"
#include "widgets/window_lifecycle.h"

#include <QApplication>
#include <QWidget>

namespace orbela {

void reportError(const char *message, QWidget *fallback)
{
    try {
        // The box belongs to the window the user works in, never to a disabled one behind it.
        QWidget *active = QApplication::activeWindow();
        QWidget *parent = messageOwner(active && active->isEnabled() ? active : fallback);
        dialogs().errorBox(parent, QString::fromUtf8(message));
        ensureOneWindowEnabled(fallback);
    } catch (...) {
        // Nothing sensible is left to do when the error box itself fails.
    }
}

} // namespace orbela
