#pragma once

#include "widgets/window_lifecycle.h"

class QFrame;
class QLabel;
class QPushButton;

namespace orbela {

// The About window: the program's picture, name, version and credits.
class TAboutBox : public SecondaryWindow
{
    Q_OBJECT

public:
    TAboutBox();

    // Opens the window from `opener`, which it disables.
    static TAboutBox *openFrom(QWidget *opener);

    void OKButtonClick();

    QFrame *Panel1 = nullptr;
    QLabel *ProgramIcon = nullptr; // the picture
    QLabel *ProductName = nullptr; // "Brevimark", on the picture
    QLabel *Version = nullptr; // "ORBELA  Version 2.0"
    QLabel *Copyright = nullptr; // authorship
    QLabel *Comments = nullptr; // contact
    QFrame *Bevel1 = nullptr; // the line above the button
    QPushButton *OKButton = nullptr;

protected:
    // Enter closes the window, as the default button's press.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

} // namespace orbela
