/*
 * Keeps one record per property page of the effect in the module state. BuildPageList fills
 * State.Pages during setup, and the exported getters read titles and sizes by index through
 * RecordAt. ShowPage activates one page at the origin set by SetOrig, and it fails while
 * HasPageRect is false. ShownPage, which ShowPage, KillPage and ReleasePageList all share, names
 * the page currently active.
 */
#include "hostlibs/marnex/EffectPages.h"

#include "platform/dshow/ComRuntime.h"

using namespace plat;

HRESULT BuildPageList(TModuleState& State)
{
    State.PageCount = 0;
    ComPtr<ISpecifyPropertyPages> Specify;
    // An effect without pages is not an error: the build ends with S_OK and a count of zero.
    if (FAILED(State.Effect->QueryInterface(IID_ISpecifyPropertyPages, Specify.ReceiveVoid())) || !Specify)
        return S_OK;
    CAUUID Pages{0, nullptr};
    HRESULT Hr = Specify->GetPages(&Pages);
    // Frees the page-class array on every return, failures included; CoTaskMemFree accepts the
    // null it starts as.
    struct TPagesScope {
        CAUUID& Pages;
        ~TPagesScope() { CoTaskMemFree(Pages.pElems); }
    } PagesScope{Pages};
    if (FAILED(Hr))
        return Hr;
    if (Pages.cElems > 0 && !Pages.pElems)
        return E_POINTER;

    for (ULONG I = 0; I < Pages.cElems; ++I) {
        ComPtr<IPropertyPage> Page;
        Hr = CoCreateInstance(Pages.pElems[I], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, Page.ReceiveVoid());
        // Pages stored before a failing one stay in State.Pages, and PageCount, updated per page
        // below, still matches them.
        if (FAILED(Hr))
            return Hr;
        PageInfo Record;
        Record.Site = &State.Site;
        Hr = Page->SetPageSite(&State.Site);
        if (FAILED(Hr))
            return Hr;
        IUnknown* Objects[1] = {State.Effect};
        Hr = Page->SetObjects(1, Objects);
        if (FAILED(Hr))
            return Hr;
        // The record starts zeroed: a page whose information call fails keeps size 0 x 0 and no title.
        PROPPAGEINFO Info{};
        Info.cb = sizeof Info;
        if (SUCCEEDED(Page->GetPageInfo(&Info))) {
            Record.Width = Info.size.cx;
            Record.Height = Info.size.cy;
            if (Info.pszTitle) {
                std::size_t Length = 0;
                while (Info.pszTitle[Length])
                    ++Length;
                CopyCut(Record.Title, Info.pszTitle, Length);
            }
        }
        CoTaskMemFree(Info.pszTitle);
        CoTaskMemFree(Info.pszDocString);
        CoTaskMemFree(Info.pszHelpFile);
        // Detach hands the reference to the record; ReleasePageList or KillPage releases it.
        Record.Page = Page.Detach();
        State.Pages.push_back(Record);
        State.PageCount = std::uint32_t(State.Pages.size());
    }
    return S_OK;
}

void ReleasePageList(TModuleState& State)
{
    for (PageInfo& Record : State.Pages) {
        if (Record.Page)
            Record.Page->Release();
        Record.Page = nullptr;
    }
    State.Pages.clear();
    State.PageCount = 0;
    State.ShownPage = nullptr;
}

namespace {

const PageInfo* RecordAt(uint16_t Page)
{
    const TModuleState& State = Module();
    // Checks both the count and the vector, so an index is rejected if either says it is past the
    // end.
    return Page < State.PageCount && Page < State.Pages.size() ? &State.Pages[Page] : nullptr;
}

}  // namespace

extern "C" int32_t GetNumPages(void)
{
    return int32_t(Module().PageCount);
}

extern "C" const MarnexChar* GetTabName(uint16_t Page)
{
    const PageInfo* Record = RecordAt(Page);
    return Record ? Record->Title.data() : EmptyText();
}

extern "C" int32_t GetSheetSizeX(uint16_t Page)
{
    const PageInfo* Record = RecordAt(Page);
    return Record ? Record->Width : 0;
}

extern "C" int32_t GetSheetSizeY(uint16_t Page)
{
    const PageInfo* Record = RecordAt(Page);
    return Record ? Record->Height : 0;
}

extern "C" const MarnexChar* GetHelpFile(uint16_t Page)
{
    const PageInfo* Record = RecordAt(Page);
    return Record ? Record->HelpFile.data() : EmptyText();
}

extern "C" int32_t SetOrig(int32_t X, int32_t Y)
{
    Module().OrigX = X;
    // Read only by the next ShowPage; a page already shown does not move.
    Module().OrigY = Y;
    return 0;
}

extern "C" int32_t ShowPage(uint16_t Page)
{
    return Guarded<int32_t>(1, [Page]() -> int32_t {
        TModuleState& State = Module();
        // The previous page is hidden before the index is checked, so even a failing call leaves
        // no page shown.
        if (State.ShownPage) {
            State.ShownPage->Show(SW_HIDE);
            State.ShownPage->Deactivate();
            State.ShownPage = nullptr;
        }
        const PageInfo* Record = RecordAt(Page);
        if (!Record || !Record->Page || !State.HasPageRect)
            return 1;
        // Example: origin (10, 20) and a page of 300 x 200 give the rectangle from (10, 20) to
        // (310, 220).
        State.PageRect.left = State.OrigX;
        State.PageRect.top = State.OrigY;
        State.PageRect.right = State.PageRect.left + Record->Width;
        State.PageRect.bottom = State.PageRect.top + Record->Height;
        if (FAILED(Record->Page->Activate(State.ParentWindow, &State.PageRect, 1)))
            return 1;
        if (FAILED(Record->Page->Show(SW_SHOW))) {
            // Deactivated again so that a page that could not be shown is not left active, and
            // ShownPage stays null.
            Record->Page->Deactivate();
            return 1;
        }
        State.ShownPage = Record->Page;
        return 0;
    });
}

extern "C" int32_t KillPage(void)
{
    return Guarded<int32_t>(E_UNEXPECTED, []() -> int32_t {
        TModuleState& State = Module();
        HRESULT Result = S_OK;
        if (State.ShownPage) {
            Result = State.ShownPage->Show(SW_HIDE);
            // A failing Show or Deactivate returns at once, leaving ShownPage set and every page
            // still held.
            if (FAILED(Result))
                return Result;
            Result = State.ShownPage->Deactivate();
            if (FAILED(Result))
                return Result;
            State.ShownPage = nullptr;
        }
        // Records stay in the list with a null page, so the getters still answer while ShowPage
        // returns 1 for each.
        for (PageInfo& Record : State.Pages) {
            if (Record.Page)
                Record.Page->Release();
            Record.Page = nullptr;
        }
        return Result;
    });
}
