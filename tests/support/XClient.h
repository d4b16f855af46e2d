#pragma once
// A client of an X server (a test's private Xvfb) that looks at the top-level windows of the programs
// a test started and plays the user's part on them: the window manager's close request, the keyboard
// focus and key presses through the XTest extension, as a real keyboard makes them.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>
#include <memory>

class TXClient {
public:
    // Connects to Display (":N"); Connected() tells whether that worked.
    explicit TXClient(const QString& Display);
    ~TXClient();
    TXClient(const TXClient&) = delete;
    TXClient& operator=(const TXClient&) = delete;

    bool Connected() const;

    // A window manager manages the screen: it has announced itself on the root window (the EWMH
    // supporting-window check, which it sets once it has taken the root window's redirection).
    bool WindowManagerRunning();

    // The top-level window titled exactly Title that carries a window class (a program's window, not
    // a toolkit's helper window); 0 when there is none.
    quint32 FindWindow(const QString& Title);
    // The titles of the viewable top-level windows that carry a window class, for failure messages
    // and for telling which windows came up.
    QStringList ViewableTitles();
    // Whether Window is mapped and viewable, as it is when a user can reach it.
    bool IsViewable(quint32 Window);

    // Sends Window the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW), as a title
    // bar's close button does.
    bool RequestClose(quint32 Window);
    // Gives Window the keyboard focus, as a window manager does when the user clicks it.
    bool Focus(quint32 Window);
    // Presses the keys of KeySyms in order, then releases them in reverse order, through XTest; false
    // when the server lacks XTest or a key is not on its keyboard.
    bool PressKeys(std::initializer_list<quint32> KeySyms);

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// Key symbols the tests press.
inline constexpr quint32 XKeyControl = 0xffe3;  // Control_L
inline constexpr quint32 XKeyAlt = 0xffe9;      // Alt_L
inline constexpr quint32 XKeyRight = 0xff53;
inline constexpr quint32 XKeyEscape = 0xff1b;
inline constexpr quint32 XKeyD = 0x0064;
inline constexpr quint32 XKeyI = 0x0069;
inline constexpr quint32 XKeyReturn = 0xff0d;
