// The plug-in dialog (TPlugInForm) as the plug-in commands use it. Main thread only.

#include "effects/ui/PlugInForm.h"
#include "shell/Edition.h"
#include "shell/HostDialogRunner.h"
#include "shell/MainWindow.h"
#include "shell/PlugInDialogAccess.h"

namespace {

class TPlugInFormAccess : public TPlugInDialogAccess {
public:
    TPlugInFormAccess(TMainForm& Window, quint8 Mode, const QString& Caption, int Index)
        : FForm(new TPlugInForm(&Window, CurrentEdition().ProductName == OstrelEdition.ProductName))
    {
        FForm->Mode = Mode;
        FForm->winId();
        FForm->setWindowTitle(Caption);
        FForm->PlugInIndex = quint16(Index);
    }
    // The command has removed a VST effect by now, so an editor's panel the dialog kept can go too.
    ~TPlugInFormAccess() override
    {
        const bool VST = FForm->Mode == 1;
        delete FForm;
        if (VST)
            ReleaseHeldEditorPanel();
    }

    QWidget* PageParent() override { return FForm->PageHost; }
    void SetPlugInPath(const QString& Path) override { FForm->PlugInPath = Path; }
    void* EditorParent() override
    {
        if (!FForm->ParamPanel)
            FForm->CreateParamPanel();
        return FForm->EditorParentWindow();
    }
    void SetEditorRect(int Top, int Left, int Bottom, int Right) override
    {
        FForm->EditorRect = {qint16(Top), qint16(Left), qint16(Bottom), qint16(Right)};
    }
    bool ShowModal() override { return RunHostDialog(*FForm); }
    void Hide() override { FForm->hide(); }

private:
    TPlugInForm* FForm;
};

}  // namespace

std::unique_ptr<TPlugInDialogAccess> MakePlugInForm(TMainForm& Window, quint8 Mode, const QString& Caption, int Index)
{
    return std::make_unique<TPlugInFormAccess>(Window, Mode, Caption, Index);
}
