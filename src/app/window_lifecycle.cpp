/*
 * Keeps at most one secondary window per kind and passes input between windows by disabling the
 * opener and enabling a successor on close. openWindow shows the window held in g_windows or
 * creates one, and closeEvent asks windowToEnableAfterClosing who gets input next. The QPointer
 * entries turn null when their window is destroyed, so a later openWindow builds a new one.
 */
#include "app/window_lifecycle.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <array>

namespace orbela {

namespace {

// The enum value is used as an unchecked index, so this must exceed the highest WindowKind value.
constexpr std::size_t kKinds = 7;

std::array<QPointer<SecondaryWindow>, kKinds> g_windows;
QPointer<QWidget> g_mainWindow;

QPointer<SecondaryWindow> &reference(WindowKind kind)
{
    return g_windows[static_cast<std::size_t>(kind)];
}

Qt::WindowFlags flagsFor(WindowFrame frame)
{
    // CustomizeWindowHint drops the default title bar buttons, leaving just those each case adds.
    const Qt::WindowFlags base = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (frame) {
    case WindowFrame::CloseAndMinimize:
        return base | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint;
    case WindowFrame::NoButtons:
        return base;
    case WindowFrame::CloseOnly:
        return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint;
    }
    return base;
}

void giveInputTo(QWidget *window)
{
    if (!window)
        return;
    window->setEnabled(true);
    window->raise();
    window->activateWindow();
}

} // namespace

SecondaryWindow::SecondaryWindow(WindowKind kind, WindowFrame frame, QSize clientSize,
                                 const QString &caption)
    : QWidget(nullptr, flagsFor(frame))
    , m_kind(kind)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    setFixedSize(clientSize);
    centreOnScreen(this);
}

SecondaryWindow::~SecondaryWindow() = default;

void SecondaryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Centres on the first show only; a window shown again stays where the user moved it.
    if (!m_placed) {
        m_placed = true;
        centreOnScreen(this);
    }
}

void SecondaryWindow::closeEvent(QCloseEvent *event)
{
    // A disabled window has handed its input to another one, so it refuses to close until it is
    // enabled again.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    giveInputTo(windowToEnableAfterClosing(m_kind));
}

void SecondaryWindow::closeAndRestoreMain()
{
    close();
    if (QWidget *main = mainWindow(); main && main->isMinimized())
        main->showNormal();
}

void SecondaryWindow::minimizeWithMain()
{
    if (QWidget *main = mainWindow())
        main->showMinimized();
    showMinimized();
}

QWidget *mainWindow()
{
    return g_mainWindow;
}

void setMainWindow(QWidget *window)
{
    g_mainWindow = window;
}

SecondaryWindow *existingWindow(WindowKind kind)
{
    return reference(kind);
}

SecondaryWindow *openWindow(WindowKind kind, QWidget *opener,
                            const std::function<SecondaryWindow *()> &create)
{
    if (opener)
        opener->setEnabled(false);
    QPointer<SecondaryWindow> &window = reference(kind);
    if (!window) {
        try {
            window = create();
        } catch (...) {
            // Without this, a failed creation would leave the opener disabled with no window whose
            // closing enables it.
            if (opener)
                opener->setEnabled(true);
            throw;
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QWidget *windowToEnableAfterClosing(WindowKind kind)
{
    // With both GFunction and OddsRatio open, closing the report enables GFunction, the earlier in
    // this list; with no tool open, the main window gets the input.
    if (kind == WindowKind::Report) {
        for (WindowKind tool :
             {WindowKind::PartialBody, WindowKind::GFunction, WindowKind::OddsRatio})
            if (SecondaryWindow *window = existingWindow(tool))
                return window;
    }
    return mainWindow();
}

void ensureOneWindowEnabled(QWidget *fallback)
{
    auto takesInput
        = [](QWidget *window) { return window && window->isVisible() && window->isEnabled(); };
    if (takesInput(mainWindow()))
        return;
    for (const auto &window : g_windows)
        if (takesInput(window))
            return;
    // The fallback may be a child widget, so its top-level window is the one enabled.
    giveInputTo(fallback ? fallback->window() : mainWindow());
}

void destroySecondaryWindows()
{
    // Deleting bypasses closeEvent, so disabled windows go too; null entries are harmless.
    for (auto &window : g_windows)
        delete window.data();
}

void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame is known once the window has been shown; before that, the client area stands in.
    QRect frame(QPoint(0, 0), window->frameGeometry().size());
    // A 1000x800 frame on an available area of 1920x1040 at (0, 0) lands at (460, 120).
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace orbela
