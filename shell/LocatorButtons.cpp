#include "shell/LocatorButtons.h"

#include "shell/MainWindow.h"

// X is relative to the button; the release handlers take each button's own edge.
void TakeLocatorsFromButtons(TMainForm& Window)
{
    Window.RightLocatorButtonMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
    Window.LeftLocatorButtonMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
}
