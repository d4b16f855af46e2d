#pragma once
// The status panel a sampler driver writes its status and progress texts to ("Inactive",
// "Sending: 40%", ...). The main window makes one over its status panel 1 and hands it to the driver
// of the chosen profile (SetStatusPanel).
//
// SetText may be called from any thread (drivers run steps in SCSI post procedures and MIDI
// threads): the text becomes the panel's text at once, so Text() answers it on every thread, and
// showing it on the widget is handed to the main thread (run at once when called there). Shows that
// arrive after the panel was destroyed are dropped. The show procedure runs on the main thread only.

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// The panel's text while no operation runs, and the failure text of an operation the user stopped.
extern const QString InactiveText;
extern const QString OperationAbortedText;

class TStatusPanel {
public:
    using TShowText = std::function<void(const QString& Text)>;

    explicit TStatusPanel(TShowText Show = {});
    ~TStatusPanel();
    TStatusPanel(const TStatusPanel&) = delete;
    TStatusPanel& operator=(const TStatusPanel&) = delete;

    void SetText(const QString& Text);
    QString Text() const;

private:
    mutable std::mutex FMutex;  // guards FText
    QString FText;
    TShowText FShow;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
