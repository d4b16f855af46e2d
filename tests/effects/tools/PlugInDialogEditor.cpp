// Opens a VST effect with an editor in the plug-in dialog under X11, idles it, then frees the dialog
// before the effect is removed, as a VST run does; twice. Prints the steps it passed and how the
// dialog was laid out ("layout dialog WxH within 0|1 scroll H,V presets W": the dialog's size, whether
// its frame is on the screen's free area, the scroll bars' ranges, the preset list's width); exits 0
// when it got through, 2 when the editor did not open. Arguments: libQuillet.so, the plug-in.

#include "effects/PlugInRun.h"
#include "effects/VSTLibrary.h"
#include "effects/ui/PlugInForm.h"

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

// One VST run's dialog: opened with the editor, idled for Milliseconds, cancelled, freed before the
// effect is removed. False when the editor did not open.
bool RunDialog(QApplication& App, QWidget& Owner, TVSTLib& Library, const QString& Path, int Milliseconds)
{
    auto Form = std::make_unique<TPlugInForm>(&Owner);
    Form->Mode = 1;
    Form->PlugInPath = Path;
    Form->CreateParamPanel();
    OpenVSTEffect(Library, Form->PlugInPath, Form->EditorParentWindow(), Form->EditorRect);
    Form->show();
    if (!Form->HasEditor)
        return false;
    std::printf("editor %dx%d\n", Form->ParamPanel->width(), Form->ParamPanel->height());
    std::fflush(stdout);
    // The layout as the X server holds it once it has carried out every request so far: the events
    // of the window's first sizes may still be on their way, more so on a busy machine.
    QGuiApplication::sync();
    App.processEvents();
    const QRect Room = Form->screen()->availableGeometry();
    std::printf("layout dialog %dx%d within %d scroll %d,%d presets %d\n", Form->width(), Form->height(),
                int(Room.contains(Form->frameGeometry())), Form->PageScroller->horizontalScrollBar()->maximum(),
                Form->PageScroller->verticalScrollBar()->maximum(), Form->presetbox->isVisible() ? Form->presetbox->width() : 0);
    std::fflush(stdout);
    QElapsedTimer Timer;
    Timer.start();
    while (Timer.elapsed() < Milliseconds)
        App.processEvents(QEventLoop::AllEvents, 30);
    Form->CancelButtonClick();
    Form.reset();
    App.processEvents();
    Library.RemovePlugin();
    ReleaseHeldEditorPanel();
    App.processEvents();
    Library.Unload();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    if (argc < 3)
        return 1;
    QWidget Owner;
    Owner.resize(800, 600);
    Owner.show();
    TVSTLib::SetLibraryPath(QString::fromLocal8Bit(argv[1]));
    TVSTLib Library;
    PlugInRun.VSTLibrary = &Library;
    // A second run reaches the plug-in's X connection again after the first editor was closed.
    const QString Path = QString::fromLocal8Bit(argv[2]);
    if (!RunDialog(App, Owner, Library, Path, 1000) || !RunDialog(App, Owner, Library, Path, 300))
        return 2;
    std::printf("closed\n");
    std::fflush(stdout);
    return 0;
}
