#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>

namespace orbela {

// The kinds of secondary window; each exists at most once at a time.
enum class WindowKind {
    Report,
    PartialBody,
    Help,
    MinimumCells,
    GFunction,
    OddsRatio,
    About,
    CharacteristicLimits,
    Batch,
    CurveUncertainty,
    Translocations,
    Interlaboratory,
    Micronuclei,
    MixedField, // a new kind goes last, and moves kWindowKinds with it
};
inline constexpr std::size_t kWindowKinds = static_cast<std::size_t>(WindowKind::MixedField) + 1;

// Title-bar buttons of a secondary window. Every frame is a dialog's for the window manager: only
// a dialog gets WM_TRANSIENT_FOR under X11, which keeps it above its opener and out of the task
// bar.
enum class WindowFrame {
    CloseAndMinimize, // fixed single frame with close box and minimize button
    NoButtons, // fixed single frame, closed by its own buttons only
    DialogNoButtons, // dialog frame, closed by its own buttons only
    CloseOnly, // dialog frame with a close box
    Resizable, // a sizeable frame with close, minimize and maximize boxes, never smaller than
               // its least size (the client size unless the window sets another): for a window
               // of tables and charts that grow with it
};

class SecondaryWindow;
namespace detail {
SecondaryWindow *openWindow(WindowKind kind, QWidget *opener,
                            const std::function<SecondaryWindow *()> &create);
}

// The base of every secondary window: a parentless top-level window of fixed size (or, with a
// resizable frame, opening at that size), freed when it closes. Modality comes from disabling the
// window that opened it, never from a modal loop; the window is transient for its opener, so a
// window manager keeps it above the disabled opener.
//
// A resizable window opens at the size the user last gave a window of its kind while the program
// runs (maximized if it was), and never larger than its screen's free area.
class SecondaryWindow : public QWidget
{
    Q_OBJECT

public:
    SecondaryWindow(WindowKind kind, WindowFrame frame, QSize clientSize, const QString &caption);
    ~SecondaryWindow() override;

    WindowKind kind() const { return m_kind; }

    // The "Close" button of a tool window: closes it and brings a minimized main window back.
    void closeAndRestoreMain();
    // The "Minimized" button of a tool window: minimizes the main window, then this one.
    void minimizeWithMain();

protected:
    // Activated while disabled (a click on it): the window that holds the input comes to the front.
    void changeEvent(QEvent *event) override;
    // A disabled window ignores close requests, as does one whose mayClose() refuses; otherwise
    // the window it disabled takes input again.
    void closeEvent(QCloseEvent *event) override;
    // Whether the window may close now (a window holding work not saved may ask first).
    virtual bool mayClose() { return true; }
    // Centred on the screen when first shown, with its frame.
    void showEvent(QShowEvent *event) override;

private:
    friend SecondaryWindow *detail::openWindow(WindowKind, QWidget *,
                                               const std::function<SecondaryWindow *()> &);
    // The size kept for the kind's next window; the size (and state) a new one opens at.
    void keepSize() const;
    void takeKeptSize();
    void fitToScreen();

    WindowKind m_kind;
    bool m_resizable;
    bool m_placed = false;
};

// Forgets the sizes the user gave the resizable windows (each test starts from the defaults).
void forgetWindowSizes();

// The main window, which every secondary window returns to.
QWidget *mainWindow();
void setMainWindow(QWidget *window);

// The existing window of a kind, or nullptr.
SecondaryWindow *existingWindow(WindowKind kind);
template<typename W> W *existingWindowAs(WindowKind kind)
{
    return qobject_cast<W *>(existingWindow(kind));
}

// Opens the window of a kind from `opener`: disables the opener, reuses the existing window or
// creates one with `create`, makes it transient for the opener and shows it. The caller then
// fills its fields. Every window opens through here, by its own static `openFrom`.
template<typename W, typename Create> W *openWindow(WindowKind kind, QWidget *opener, Create create)
{
    return static_cast<W *>(
        detail::openWindow(kind, opener, [&]() -> SecondaryWindow * { return create(); }));
}

// The window that takes input again when a window of `kind` closes: for the report window the
// first existing of the partial-body-exposure, G-function, odds-ratio, characteristic-limits,
// batch, curve-uncertainty, translocations and mixed-field windows, else the main window; for
// every other kind the main window.
QWidget *windowToEnableAfterClosing(WindowKind kind);

// The window the user works in: the one secondary window that takes input, else the main window.
QWidget *windowHoldingInput();

// The window a message of `window` belongs to: `window` itself while it takes input, else the
// window holding the input (a tool runs the disabled main window's commands).
QWidget *messageOwner(QWidget *window);

// Called when a window of the program has been activated while disabled: brings the window that
// holds the input to the front, once the activation has settled.
void passActivationOn(QWidget *disabledWindow);

// After an error: when no window of the program takes input, `fallback` (or the main window) does.
void ensureOneWindowEnabled(QWidget *fallback);

// Destroys every secondary window still open, as the program ends.
void destroySecondaryWindows();

// A termination request (the session ending, `kill`): the main window closes as "Close program"
// does; while another window holds it disabled, the event loop ends at once, so the program ends
// through its own close path, every window destroyed as on a normal close and nothing asked.
// (QCoreApplication::quit() would first ask every window to close, and a disabled one refuses.)
void endProgramOnRequest(QWidget &mainWindow);

// Places a window centred on its screen.
void centreOnScreen(QWidget *window);

} // namespace orbela
