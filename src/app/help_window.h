#pragma once

#include "widgets/window_lifecycle.h"

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;
class QToolBar;

namespace orbela {

// The help window: the user manual in three fixed texts, the third of which can be printed.
class TForm4 : public SecondaryWindow
{
    Q_OBJECT

public:
    TForm4();

    // Opens the window from `opener`, which it disables.
    static TForm4 *openFrom(QWidget *opener);

    // The title of the print job of text III.
    static const QString kPrintJobName;

    void BitBtn1Click(); // "Close"
    void BitBtn2Click(); // print text III

    QToolBar *ToolBar1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *Label2 = nullptr; // "ORBELA version 2.0"
    QLabel *Label1 = nullptr; // heading of text I
    QLabel *Label3 = nullptr; // heading of text II
    QLabel *Label4 = nullptr; // heading of text III
    QTextEdit *RichEdit2 = nullptr; // text I
    QTextEdit *RichEdit3 = nullptr; // text II
    QTextEdit *RichEdit1 = nullptr; // text III
};

} // namespace orbela
