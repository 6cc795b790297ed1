#include "widgets/window_lifecycle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QScreen>
#include <QWindow>
#include <array>
#include <optional>
#include <vector>

namespace orbela {

namespace {

constexpr std::size_t kKinds = kWindowKinds;

std::array<QPointer<SecondaryWindow>, kKinds> g_windows;
QPointer<QWidget> g_mainWindow;

// The size the user last gave a resizable window of each kind, for as long as the program runs.
struct KeptSize
{
    QSize size;
    bool maximized = false;
};
std::array<std::optional<KeptSize>, kKinds> g_keptSizes;

// Room for a window manager's frame before the frame is known.
constexpr QSize kFrameAllowance(16, 40);

QPointer<SecondaryWindow> &reference(WindowKind kind)
{
    return g_windows.at(static_cast<std::size_t>(kind));
}

Qt::WindowFlags flagsFor(WindowFrame frame)
{
    // A dialog, whatever its buttons: Qt gives only a dialog WM_TRANSIENT_FOR under X11.
    const Qt::WindowFlags base = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (frame) {
    case WindowFrame::CloseAndMinimize:
        return base | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint;
    case WindowFrame::NoButtons:
    case WindowFrame::DialogNoButtons:
        return base;
    case WindowFrame::Resizable:
        return base | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
            | Qt::WindowCloseButtonHint;
    case WindowFrame::CloseOnly:
        return base | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    return base;
}

void giveInputTo(QWidget *window)
{
    if (!window)
        return;
    // The user may have activated the disabled window (by clicking it, from the task bar); then
    // activating it changes nothing, so it gets the activation change it places its focus on.
    const bool wasActive = window->isActiveWindow();
    window->setEnabled(true);
    window->raise();
    window->activateWindow();
    if (wasActive) {
        QEvent change(QEvent::ActivationChange);
        QCoreApplication::sendEvent(window, &change);
    }
}

// Stays above `opener` under a window manager (WM_TRANSIENT_FOR), without becoming its child: a
// child window would be disabled with its opener and deleted with it.
void makeTransientFor(QWidget *window, QWidget *opener)
{
    if (!opener || opener == window)
        return;
    window->winId(); // the native window must exist to carry the relation
    opener->winId();
    window->windowHandle()->setTransientParent(opener->windowHandle());
}

bool takesInput(const QWidget *window)
{
    return window && window->isVisible() && window->isEnabled();
}

} // namespace

SecondaryWindow::SecondaryWindow(WindowKind kind, WindowFrame frame, QSize clientSize,
                                 const QString &caption)
    : QWidget(nullptr, flagsFor(frame))
    , m_kind(kind)
    , m_resizable(frame == WindowFrame::Resizable)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    if (m_resizable) {
        setMinimumSize(clientSize);
        resize(clientSize);
    } else {
        setFixedSize(clientSize);
    }
    centreOnScreen(this);
}

SecondaryWindow::~SecondaryWindow() = default;

void SecondaryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        // A maximized window is placed by its state; a move would end it.
        if (!isMaximized()) {
            fitToScreen();
            centreOnScreen(this);
        }
        // Unnamed, a group box inside another reports the outer one's title to a screen reader.
        for (QGroupBox *box : findChildren<QGroupBox *>())
            if (box->accessibleName().isEmpty())
                box->setAccessibleName(box->title());
    }
}

void SecondaryWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isEnabled())
        passActivationOn(this);
}

void SecondaryWindow::closeEvent(QCloseEvent *event)
{
    if (!isEnabled() || !mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    keepSize();
    // Freed by a deferred delete; the reference empties now, so an opener that runs first
    // creates a new window instead of reusing this one.
    for (auto &window : g_windows)
        if (window == this)
            window = nullptr;
    giveInputTo(windowToEnableAfterClosing(m_kind));
}

void SecondaryWindow::keepSize() const
{
    if (!m_resizable)
        return;
    const bool maximized = isMaximized();
    g_keptSizes.at(static_cast<std::size_t>(m_kind))
        = KeptSize {maximized ? normalGeometry().size() : size(), maximized};
}

void SecondaryWindow::takeKeptSize()
{
    const std::optional<KeptSize> &kept = g_keptSizes.at(static_cast<std::size_t>(m_kind));
    if (!m_resizable || !kept)
        return;
    resize(kept->size);
    if (kept->maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void SecondaryWindow::fitToScreen()
{
    if (!m_resizable)
        return;
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QSize frame = frameGeometry().size() - size();
        if (frame.isEmpty())
            frame = kFrameAllowance;
        const QSize room = screen->availableGeometry().size() - frame;
        const QSize fitting = size().boundedTo(room).expandedTo(minimumSize());
        if (fitting != size())
            resize(fitting);
    }
}

void forgetWindowSizes()
{
    g_keptSizes.fill(std::nullopt);
}

void SecondaryWindow::closeAndRestoreMain()
{
    if (!close())
        return;
    if (QWidget *main = mainWindow(); main && main->isMinimized()) {
        main->showNormal();
        main->activateWindow(); // a minimized window may not have taken the activation
    }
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

SecondaryWindow *detail::openWindow(WindowKind kind, QWidget *opener,
                                    const std::function<SecondaryWindow *()> &create)
{
    if (opener)
        opener = opener->window(); // a button's handler may name the button
    if (opener)
        opener->setEnabled(false);
    QPointer<SecondaryWindow> &window = reference(kind);
    if (!window) {
        try {
            window = create();
            window->takeKeptSize();
        } catch (...) {
            if (opener)
                opener->setEnabled(true);
            throw;
        }
    }
    makeTransientFor(window, opener ? opener : mainWindow());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QWidget *windowToEnableAfterClosing(WindowKind kind)
{
    if (kind == WindowKind::Report) {
        for (WindowKind tool :
             {WindowKind::PartialBody, WindowKind::GFunction, WindowKind::OddsRatio,
              WindowKind::CharacteristicLimits, WindowKind::Batch, WindowKind::CurveUncertainty,
              WindowKind::Translocations, WindowKind::Interlaboratory, WindowKind::Micronuclei,
              WindowKind::MixedField})
            if (SecondaryWindow *window = existingWindow(tool))
                return window;
    }
    return mainWindow();
}

QWidget *windowHoldingInput()
{
    for (const auto &window : g_windows)
        if (takesInput(window))
            return window;
    return mainWindow();
}

QWidget *messageOwner(QWidget *window)
{
    if (window)
        window = window->window();
    if (takesInput(window))
        return window;
    QWidget *holder = windowHoldingInput();
    return holder ? holder : window;
}

void passActivationOn(QWidget *disabledWindow)
{
    QPointer<QWidget> from(disabledWindow);
    // Queued: activating another window from inside this activation change would be undone by the
    // rest of it.
    QMetaObject::invokeMethod(
        qApp,
        [from] {
            if (!from || from->isEnabled() || !from->isActiveWindow())
                return;
            QWidget *holder = windowHoldingInput();
            if (!takesInput(holder) || holder == from)
                return;
            holder->raise();
            holder->activateWindow();
        },
        Qt::QueuedConnection);
}

void ensureOneWindowEnabled(QWidget *fallback)
{
    if (takesInput(mainWindow()))
        return;
    for (const auto &window : g_windows)
        if (takesInput(window))
            return;
    giveInputTo(fallback ? fallback->window() : mainWindow());
}

void endProgramOnRequest(QWidget &mainWindow)
{
    if (!mainWindow.close())
        QCoreApplication::exit(0);
}

void destroySecondaryWindows()
{
    // Every top-level secondary window, also a closed one whose deferred delete has not run.
    std::vector<QPointer<SecondaryWindow>> windows;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<SecondaryWindow *>(top))
            windows.emplace_back(window);
    for (auto &window : windows)
        delete window.data();
}

void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame is known once the window has been shown; before that, the client area stands in.
    QRect frame(QPoint(0, 0), window->frameGeometry().size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace orbela
