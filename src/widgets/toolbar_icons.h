#pragma once

#include <QIcon>

namespace orbela {

// The small pictures of the toolbar buttons, drawn at run time, each with a normal and a
// greyed disabled state.
QIcon openFileIcon();
QIcon saveFileIcon();
QIcon printIcon();
QIcon clearIcon();

} // namespace orbela
