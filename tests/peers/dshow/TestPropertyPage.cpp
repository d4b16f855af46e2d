/*
 * Implements the IPropertyPage objects the server hands out for the page class ids. Each page
 * keeps one reference to the first object given to SetObjects. Activate builds a hidden QLabel in
 * the parent window, Show toggles it, and Deactivate or destruction deletes it. SmallPage and
 * LargePage differ only in title and reported size, while BrokenPage fails both GetPageInfo and
 * Activate.
 */
#include "tests/peers/dshow/TestPropertyPage.h"

#include "platform/dshow/ComMemory.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/Unknown.h"

#include <QLabel>
#include <QPointer>

using namespace plat;

namespace testfilters {

namespace {

class TTestPage : public CUnknown, public IPropertyPage {
public:
    explicit TTestPage(std::uint8_t Page)
        : FPage(Page)
    {
    }
    // QPointer turns null once the label is deleted with its parent window, so deleting data() is
    // then a no-op rather than a second delete; the object from SetObjects is released here.
    ~TTestPage() override
    {
        delete FWidget.data();
        if (FObject)
            FObject->Release();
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
        // The site is asked what a page asks of it, to show it answers.
        if (Site) {
            LCID Locale = 0;
            Site->GetLocaleID(&Locale);
        }
        return S_OK;
    }
    // Parent is used directly as a QWidget pointer, and Rect must be non-null. Any earlier label
    // is replaced, and the new one stays hidden until Show.
    HRESULT Activate(HWND Parent, const RECT* Rect, BOOL) override
    {
        if (FPage == BrokenPage)
            return E_FAIL;
        delete FWidget.data();
        auto* Label = new QLabel(QString::fromUtf16(Title()), static_cast<QWidget*>(Parent));
        Label->setObjectName(QStringLiteral("TestPage%1").arg(FPage));
        // Width and height come from the rectangle's edges; for example, {10, 20, 210, 140} gives
        // a 200 x 120 label at (10, 20).
        Label->setGeometry(Rect->left, Rect->top, Rect->right - Rect->left, Rect->bottom - Rect->top);
        Label->hide();
        FWidget = Label;
        return S_OK;
    }
    HRESULT Deactivate() override
    {
        delete FWidget.data();
        FWidget.clear();
        return S_OK;
    }
    HRESULT GetPageInfo(PROPPAGEINFO* Info) override
    {
        if (FPage == BrokenPage) {
            // A page that fails here and leaves the record as it found it.
            return E_FAIL;
        }
        Info->cb = sizeof(PROPPAGEINFO);
        // The title is task-memory, which by COM convention the caller frees with CoTaskMemFree.
        Info->pszTitle = CoTaskMemString(QString::fromUtf16(Title()));
        // Every page other than SmallPage reports 320 x 240; BrokenPage never gets this far.
        Info->size = FPage == SmallPage ? SIZE{200, 120} : SIZE{320, 240};
        Info->pszDocString = nullptr;
        Info->pszHelpFile = nullptr;
        Info->dwHelpContext = 0;
        return S_OK;
    }
    // Only the first object is kept, with one reference of its own, and a count of 0 leaves the
    // page holding nothing.
    HRESULT SetObjects(ULONG Count, IUnknown** Objects) override
    {
        if (FObject)
            FObject->Release();
        FObject = Count ? Objects[0] : nullptr;
        if (FObject)
            FObject->AddRef();
        return S_OK;
    }
    HRESULT Show(int ShowCommand) override
    {
        // Calling Show before Activate or after Deactivate has no widget, so it fails.
        if (!FWidget)
            return E_UNEXPECTED;
        // Any command other than SW_HIDE shows the label.
        FWidget->setVisible(ShowCommand != SW_HIDE);
        return S_OK;
    }
    HRESULT Move(const RECT*) override { return S_OK; }
    HRESULT IsPageDirty() override { return S_FALSE; }
    HRESULT Apply() override { return S_OK; }
    HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    const char16_t* Title() const
    {
        return FPage == SmallPage ? u"Main" : u"A page title of ninety characters, which is longer than the seventy-nine that fit in a tab";
    }

    std::uint8_t FPage;
    IUnknown* FObject = nullptr;
    // Guarded pointer: it turns null by itself if the label is destroyed elsewhere, for example
    // with its parent.
    QPointer<QWidget> FWidget;
};

}  // namespace

HRESULT CreateTestPage(std::uint8_t Page, REFIID Iid, void** Object)
{
    return HandOut(new (std::nothrow) TTestPage(Page), Iid, Object);
}

}  // namespace testfilters
