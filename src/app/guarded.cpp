#include "app/guarded.h"

#include "app/dialog_services.h"
#include "app/window_lifecycle.h"

#include <QApplication>
#include <QWidget>

namespace orbela {

void reportError(const char *message, QWidget *fallback)
{
    try {
        QWidget *parent = QApplication::activeWindow() ? QApplication::activeWindow() : fallback;
        dialogs().errorBox(parent, QString::fromUtf8(message));
        ensureOneWindowEnabled(fallback);
    } catch (...) {
        // Nothing sensible is left to do when the error box itself fails.
    }
}

} // namespace orbela
