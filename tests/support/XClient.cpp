/*
 * Implements TXClient over one xcb connection kept in TState. The constructor connects and picks
 * the root window of the display's screen. Each public method first checks Connected(). Queries go
 * through TState helpers, which block on their replies, and TReply frees each reply. Actions send
 * their requests and then call Sync, so the server has handled them by the time the method
 * returns.
 */
#include "tests/support/XClient.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Frees an xcb reply when it goes.
template <typename T>
struct TReply {
    explicit TReply(T* Reply) : Ptr(Reply) {}
    // xcb hands over replies allocated with malloc, so std::free releases them. A failed request
    // yields a null reply, which tests false.
    ~TReply() { std::free(Ptr); }
    TReply(const TReply&) = delete;
    TReply& operator=(const TReply&) = delete;
    T* operator->() const { return Ptr; }
    explicit operator bool() const { return Ptr != nullptr; }
    T* Ptr;
};

}  // namespace

struct TXClient::TState {
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = XCB_NONE;

    // With only_if_exists set to 0, the server creates the atom if it lacks one. A failed reply
    // gives XCB_ATOM_NONE.
    xcb_atom_t Atom(const char* Name)
    {
        TReply Reply(xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 0, std::strlen(Name), Name), nullptr));
        return Reply ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The bytes of Window's property Name; empty when it has none.
    QByteArray Property(xcb_window_t Window, xcb_atom_t Name)
    {
        // Reads from offset 0, of any type, at most 4096 32-bit units (16 KiB), so a longer
        // property comes back cut short.
        TReply Reply(xcb_get_property_reply(
            Connection, xcb_get_property(Connection, 0, Window, Name, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr));
        if (!Reply)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(Reply.Ptr)),
                          xcb_get_property_value_length(Reply.Ptr));
    }

    QString Title(xcb_window_t Window)
    {
        const QByteArray Utf8 = Property(Window, Atom("_NET_WM_NAME"));
        // The UTF-8 _NET_WM_NAME wins. When it is empty, the title falls back to the older
        // WM_NAME, read as Latin-1.
        return Utf8.isEmpty() ? QString::fromLatin1(Property(Window, XCB_ATOM_WM_NAME)) : QString::fromUtf8(Utf8);
    }

    // The children of the root window that carry a window class: with no window manager these are
    // the programs' top-level windows.
    std::vector<xcb_window_t> TopLevels()
    {
        std::vector<xcb_window_t> Windows;
        TReply Tree(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Root), nullptr));
        if (!Tree)
            return Windows;
        const xcb_window_t* Children = xcb_query_tree_children(Tree.Ptr);
        // Each child costs one WM_CLASS round trip, so the cost grows with the number of children
        // of the root.
        for (int I = 0; I < xcb_query_tree_children_length(Tree.Ptr); ++I)
            if (!Property(Children[I], XCB_ATOM_WM_CLASS).isEmpty())
                Windows.push_back(Children[I]);
        return Windows;
    }

    bool Viewable(xcb_window_t Window)
    {
        TReply Attributes(
            xcb_get_window_attributes_reply(Connection, xcb_get_window_attributes(Connection, Window), nullptr));
        return Attributes && Attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // A round trip: the server has handled every request sent before it returns.
    bool Sync()
    {
        // GetInputFocus is used only because it is a cheap request that has a reply. Either a
        // missing reply or a broken connection gives false.
        TReply Reply(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
        return Reply && xcb_connection_has_error(Connection) == 0;
    }

    // The key code that gives KeySym on this server's keyboard; 0 when none does.
    xcb_keycode_t KeyCode(quint32 KeySym)
    {
        const xcb_setup_t* Setup = xcb_get_setup(Connection);
        // For example, min_keycode 8 and max_keycode 255 give 248 codes.
        const int Count = Setup->max_keycode - Setup->min_keycode + 1;
        TReply Map(xcb_get_keyboard_mapping_reply(
            Connection, xcb_get_keyboard_mapping(Connection, Setup->min_keycode, Count), nullptr));
        if (!Map)
            return 0;
        const xcb_keysym_t* Syms = xcb_get_keyboard_mapping_keysyms(Map.Ptr);
        const int PerCode = Map->keysyms_per_keycode;
        // The keysyms come in rows of PerCode per code, and the first code with a match in any
        // column wins. With PerCode 2 and min_keycode 8, a match at index 5 is Code 2, column 1,
        // key code 10.
        for (int Code = 0; Code < Count; ++Code)
            for (int Column = 0; Column < PerCode; ++Column)
                if (Syms[Code * PerCode + Column] == KeySym)
                    return xcb_keycode_t(Setup->min_keycode + Code);
        return 0;
    }
};

TXClient::TXClient(const QString& Display)
    : F(std::make_unique<TState>())
{
    int Screen = 0;
    // Screen receives the screen number from the display string, for example 0 for ":1".
    // xcb_connect returns a connection object even on failure, so the error check below is what
    // tells.
    F->Connection = xcb_connect(Display.toLocal8Bit().constData(), &Screen);
    if (xcb_connection_has_error(F->Connection) != 0)
        return;
    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(F->Connection));
    // If the server has fewer screens than Screen, Root stays XCB_NONE, and Connected() then
    // reports false.
    for (int I = 0; I < Screen && Screens.rem > 0; ++I)
        xcb_screen_next(&Screens);
    if (Screens.rem > 0)
        F->Root = Screens.data->root;
}

TXClient::~TXClient()
{
    xcb_disconnect(F->Connection);
}

bool TXClient::Connected() const
{
    return xcb_connection_has_error(F->Connection) == 0 && F->Root != XCB_NONE;
}

bool TXClient::WindowManagerRunning()
{
    // Four bytes is one 32-bit window ID, the least a valid check property holds.
    return Connected() && F->Property(F->Root, F->Atom("_NET_SUPPORTING_WM_CHECK")).size() >= 4;
}

quint32 TXClient::FindWindow(const QString& Title)
{
    if (!Connected())
        return 0;
    // A dialog that was shown once keeps its window while hidden: a viewable one is preferred.
    quint32 Found = 0;
    // The first viewable match returns at once. Otherwise the first hidden match found is
    // returned.
    for (xcb_window_t Window : F->TopLevels())
        if (F->Title(Window) == Title) {
            if (F->Viewable(Window))
                return Window;
            if (Found == 0)
                Found = Window;
        }
    return Found;
}

QStringList TXClient::ViewableTitles()
{
    QStringList Titles;
    if (!Connected())
        return Titles;
    for (xcb_window_t Window : F->TopLevels())
        if (F->Viewable(Window))
            Titles << F->Title(Window);
    return Titles;
}

bool TXClient::IsViewable(quint32 Window)
{
    return Connected() && F->Viewable(Window);
}

bool TXClient::RequestClose(quint32 Window)
{
    if (!Connected())
        return false;
    xcb_client_message_event_t Event{};
    Event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes data32 hold the protocol atom and the timestamp.
    Event.format = 32;
    Event.window = Window;
    Event.type = F->Atom("WM_PROTOCOLS");
    Event.data.data32[0] = F->Atom("WM_DELETE_WINDOW");
    Event.data.data32[1] = XCB_CURRENT_TIME;
    // With no propagation and an empty event mask, the event goes to the client that created
    // Window.
    xcb_send_event(F->Connection, 0, Window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&Event));
    return F->Sync();
}

bool TXClient::Focus(quint32 Window)
{
    if (!Connected())
        return false;
    // If Window goes away, the focus reverts to PointerRoot.
    xcb_set_input_focus(F->Connection, XCB_INPUT_FOCUS_POINTER_ROOT, Window, XCB_CURRENT_TIME);
    return F->Sync();
}

bool TXClient::PressKeys(std::initializer_list<quint32> KeySyms)
{
    if (!Connected())
        return false;
    const xcb_query_extension_reply_t* Extension = xcb_get_extension_data(F->Connection, &xcb_test_id);
    if (Extension == nullptr || !Extension->present)
        return false;
    // Every key code is resolved before any press, so a missing key sends nothing and leaves no
    // key held down.
    std::vector<xcb_keycode_t> Codes;
    for (quint32 Sym : KeySyms) {
        Codes.push_back(F->KeyCode(Sym));
        if (Codes.back() == 0)
            return false;
    }
    for (xcb_keycode_t Code : Codes)
        xcb_test_fake_input(F->Connection, XCB_KEY_PRESS, Code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // For Control, Alt, D the order is press Control, Alt, D, then release D, Alt, Control, so the
    // modifiers stay down while D goes up.
    for (auto Code = Codes.rbegin(); Code != Codes.rend(); ++Code)
        xcb_test_fake_input(F->Connection, XCB_KEY_RELEASE, *Code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    return F->Sync();
}
