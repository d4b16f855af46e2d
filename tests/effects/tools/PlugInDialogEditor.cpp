// Opens a VST effect with an editor in the plug-in dialog under X11, idles it for a second, then
// frees the dialog before the effect is removed, as a VST run does. Prints the steps it passed; exits
// 0 when it got through, 2 when the editor did not open. Arguments: libQuillet.so, the plug-in.

#include "effects/PlugInRun.h"
#include "effects/VSTLibrary.h"
#include "effects/ui/PlugInForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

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
    auto Form = std::make_unique<TPlugInForm>(&Owner);
    Form->Mode = 1;
    Form->PlugInPath = QString::fromLocal8Bit(argv[2]);
    Form->CreateParamPanel();
    OpenVSTEffect(Library, Form->PlugInPath, Form->EditorParentWindow(), Form->EditorRect);
    Form->show();
    if (!Form->HasEditor)
        return 2;
    std::printf("editor %dx%d\n", Form->ParamPanel->width(), Form->ParamPanel->height());
    QElapsedTimer Timer;
    Timer.start();
    while (Timer.elapsed() < 1000)
        App.processEvents(QEventLoop::AllEvents, 30);
    Form->CancelButtonClick();
    Form.reset();
    App.processEvents();
    Library.RemovePlugin();
    ReleaseHeldEditorPanel();
    App.processEvents();
    Library.Unload();
    std::printf("closed\n");
    std::fflush(stdout);
    return 0;
}
