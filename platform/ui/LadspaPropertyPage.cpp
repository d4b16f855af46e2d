/*
 * Builds the LADSPA controls property page: a COM object whose widgets are Qt widgets. SetObjects
 * binds the page to the first object's ILadspaControls. Activate then builds one grid row per
 * control, scaled by TControlScale; Show and Move place the page, and Deactivate deletes the
 * widgets. Every widget change is written straight to the filter.
 */
#include "platform/ui/LadspaPropertyPage.h"

#include "platform/dshow/ComRuntime.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/LadspaControls.h"
#include "platform/dshow/Unknown.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidget>

#include <cmath>
#include <mutex>

namespace plat {

namespace {

constexpr int PageWidth = 420;
constexpr int RowHeight = 30;
constexpr int PageMargin = 12;
// Slider resolution for non-integer controls: the range is cut into this many positions.
constexpr int SliderSteps = 1000;

// Slider position <-> port value over one control's range.
struct TControlScale {
    TLadspaControlInfo Info;

    // Only when both bounds are positive, since the logarithm of zero or a negative bound is
    // undefined; integer controls stay linear.
    bool IsLog() const { return Info.Logarithmic && !Info.Integer && Info.Lower > 0 && Info.Upper > 0; }
    // An integer control gets one position per whole value: Lower 0 and Upper 10 give 10 steps.
    int Steps() const { return Info.Integer ? int(std::lround(Info.Upper - Info.Lower)) : SliderSteps; }

    float ValueAt(int Position) const
    {
        // The guard keeps a zero-width integer range from dividing by zero.
        const double T = double(Position) / std::max(1, Steps());
        // Logarithmic example: with Lower 1, Upper 100 and position 500 of 1000, T is 0.5, giving
        // exp(0.5 ln 100) = 10.
        if (IsLog())
            return float(std::exp(std::log(Info.Lower) + T * (std::log(Info.Upper) - std::log(Info.Lower))));
        // Integer: the position is the offset from the rounded lower bound, so Lower 2 and
        // position 3 give 5.
        if (Info.Integer)
            return float(std::round(Info.Lower) + Position);
        return float(Info.Lower + T * (Info.Upper - Info.Lower));
    }
    int PositionOf(float Value) const
    {
        // Clamping first keeps the position inside 0..Steps; 10 on the 1..100 logarithmic range
        // maps back to position 500.
        const float V = std::clamp(Value, Info.Lower, Info.Upper);
        double T;
        if (IsLog())
            T = (std::log(V) - std::log(Info.Lower)) / (std::log(Info.Upper) - std::log(Info.Lower));
        else if (Info.Integer)
            return int(std::lround(V - std::round(Info.Lower)));
        else
            T = (V - Info.Lower) / (Info.Upper - Info.Lower);
        return int(std::lround(T * Steps()));
    }
};

class CLadspaPropertyPage : public CUnknown, public IPropertyPage {
public:
    ~CLadspaPropertyPage() override
    {
        Deactivate();
        SetObjects(0, nullptr);
        if (FSite)
            FSite->Release();
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override
    {
        if (!Object)
            return E_POINTER;
        if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IPropertyPage))
            return GetInterface(static_cast<IPropertyPage*>(this), Object);
        *Object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT SetPageSite(IPropertyPageSite* Site) override
    {
        // The new site is referenced before the old one is released, so setting the same site
        // again cannot drop its last reference.
        if (Site)
            Site->AddRef();
        if (FSite)
            FSite->Release();
        FSite = Site;
        return S_OK;
    }

    HRESULT SetObjects(ULONG Count, IUnknown** Objects) override
    {
        // Count 0 unbinds the page; otherwise only the first object is used, and it must offer
        // ILadspaControls.
        FControls.Reset();
        if (Count == 0)
            return S_OK;
        if (!Objects || !Objects[0])
            return E_POINTER;
        return Objects[0]->QueryInterface(IID_ILadspaControls, FControls.ReceiveVoid());
    }

    HRESULT GetPageInfo(PROPPAGEINFO* Info) override
    {
        if (!Info)
            return E_POINTER;
        Info->cb = sizeof(PROPPAGEINFO);
        Info->pszTitle = CoTaskMemString(QStringLiteral("Controls"));
        // Without bound controls the page still reports the height of two rows: 420 by 72 pixels.
        Info->size = LadspaPageSize(FControls ? FControls->GetControlCount() : 0);
        Info->pszDocString = nullptr;
        Info->pszHelpFile = nullptr;
        Info->dwHelpContext = 0;
        return Info->pszTitle ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT Activate(HWND Parent, const RECT* Rect, BOOL) override
    {
        if (!Rect)
            return E_POINTER;
        if (!FControls)
            return E_UNEXPECTED;
        // Widgets need a QApplication; with only a core application, or none, the page cannot
        // appear.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return E_FAIL;
        // A second Activate replaces the earlier widgets instead of leaving them behind.
        Deactivate();
        FWidget = new QWidget(static_cast<QWidget*>(Parent));
        FWidget->setObjectName(QStringLiteral("LadspaPropertyPage"));
        auto* Grid = new QGridLayout(FWidget);
        Grid->setContentsMargins(PageMargin, PageMargin / 2, PageMargin, PageMargin / 2);
        const LONG Count = FControls->GetControlCount();
        for (LONG Index = 0; Index < Count; ++Index)
            AddRow(Grid, Index);
        // The stretch in the row after the last control keeps the rows at the top of a taller
        // page.
        Grid->setRowStretch(Count, 1);
        FWidget->hide();
        return Move(Rect);
    }

    HRESULT Deactivate() override
    {
        // FWidget is null when its parent already deleted it, and deleting null does nothing.
        delete FWidget.data();
        FWidget.clear();
        return S_OK;
    }

    HRESULT Show(int ShowCommand) override
    {
        if (!FWidget)
            return E_UNEXPECTED;
        FWidget->setVisible(ShowCommand != SW_HIDE);
        return S_OK;
    }

    HRESULT Move(const RECT* Rect) override
    {
        if (!Rect)
            return E_POINTER;
        if (!FWidget)
            return E_UNEXPECTED;
        FWidget->setGeometry(Rect->left, Rect->top, Rect->right - Rect->left, Rect->bottom - Rect->top);
        return S_OK;
    }

    // Changes reach the filter as they are made, so nothing is ever pending for Apply.
    HRESULT IsPageDirty() override { return S_FALSE; }
    HRESULT Apply() override { return S_OK; }
    HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    void AddRow(QGridLayout* Grid, LONG Index)
    {
        TControlScale Scale;
        // A control whose info cannot be read leaves its grid row empty.
        if (FAILED(FControls->GetControlInfo(Index, &Scale.Info)))
            return;
        float Value = 0;
        FControls->GetControlValue(Index, &Value);
        Grid->addWidget(new QLabel(QString::fromUtf8(Scale.Info.Name), FWidget), int(Index), 0);
        // Copied into each handler, so the handlers do not depend on FControls after SetObjects
        // rebinds the page.
        ComPtr<ILadspaControls> Controls = FControls;

        if (Scale.Info.Toggled) {
            auto* Box = new QCheckBox(FWidget);
            Box->setObjectName(QStringLiteral("Control%1").arg(Index));
            // Any positive value shows as checked; toggling writes exactly 1 or 0.
            Box->setChecked(Value > 0);
            QObject::connect(Box, &QCheckBox::toggled, Box, [Controls, Index](bool On) { Controls->SetControlValue(Index, On ? 1.0f : 0.0f); });
            Grid->addWidget(Box, int(Index), 1, 1, 2);
            return;
        }

        auto* Slider = new QSlider(Qt::Horizontal, FWidget);
        Slider->setObjectName(QStringLiteral("Control%1").arg(Index));
        Slider->setRange(0, Scale.Steps());
        Slider->setValue(Scale.PositionOf(Value));
        auto* Spin = new QDoubleSpinBox(FWidget);
        Spin->setObjectName(QStringLiteral("Value%1").arg(Index));
        Spin->setDecimals(Scale.Info.Integer ? 0 : 3);
        Spin->setRange(Scale.Info.Lower, Scale.Info.Upper);
        // Non-integer controls step by a hundredth of the range: 0..1 steps by 0.01.
        Spin->setSingleStep(Scale.Info.Integer ? 1.0 : (Scale.Info.Upper - Scale.Info.Lower) / 100.0);
        Spin->setValue(Value);
        // The receiver argument ties each connection to the widget it updates, so it ends when
        // that widget is deleted.
        QObject::connect(Slider, &QSlider::valueChanged, Spin, [Controls, Index, Scale, Spin](int Position) {
            const float New = Scale.ValueAt(Position);
            Controls->SetControlValue(Index, New);
            // Blocking the other widget's signals stops it from echoing the change back and
            // writing a re-rounded value to the filter.
            const QSignalBlocker Block(Spin);
            Spin->setValue(New);
        });
        QObject::connect(Spin, &QDoubleSpinBox::valueChanged, Slider, [Controls, Index, Scale, Slider](double New) {
            Controls->SetControlValue(Index, float(New));
            const QSignalBlocker Block(Slider);
            Slider->setValue(Scale.PositionOf(float(New)));
        });
        Grid->addWidget(Slider, int(Index), 1);
        Grid->addWidget(Spin, int(Index), 2);
    }

    // Counted by hand: SetPageSite adds a reference and the destructor releases it.
    IPropertyPageSite* FSite = nullptr;
    ComPtr<ILadspaControls> FControls;
    QPointer<QWidget> FWidget;
};

HRESULT CreatePage(REFIID Iid, void** Object)
{
    // With nothrow, a failed allocation reaches HandOut as null instead of throwing.
    return HandOut(new (std::nothrow) CLadspaPropertyPage, Iid, Object);
}

}  // namespace

SIZE LadspaPageSize(int Rows)
{
    // At least two rows high: 5 rows give 420 by 5*30+12 = 162 pixels.
    return SIZE{PageWidth, std::max(2, Rows) * RowHeight + PageMargin};
}

void RegisterLadspaPropertyPage()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        auto* Factory = new CClassFactory(CreatePage);
        DWORD Cookie = 0;
        CoRegisterClassObject(CLSID_LadspaPropertyPage, Factory, CLSCTX_INPROC_SERVER, 0, &Cookie);
        // This drops the reference held since creation; the registration keeps its own.
        Factory->Release();
    });
}

}  // namespace plat
