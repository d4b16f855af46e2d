#pragma once
// What tells the two programs apart. Each program body hands one of the two constants below to the
// shell before anything else runs; the shell and everything below it is compiled once and asks
// CurrentEdition() wherever the editions differ.

#include <QString>
#include <QStringView>

struct TEdition {
    QStringView ProductName;  // window caption, application title, messages
    QStringView ConfigKey;    // configuration key, HKEY_LOCAL_MACHINE (settings) and HKEY_CURRENT_USER (toolbars)
    QStringView HelpFile;     // help file beside the program

    // Feature cuts: all true in the full edition.
    bool CDExtraction;          // CD extractor, its button and the "CD..." settings
    bool VSTPlugins;            // VST menus and the "VSTPath" setting
    bool RunTimeToolButtons;    // time-signature menu and the five toolbar buttons made at start
    bool SelectionStatusPanels; // status panels 3 and 4 (selection end and length)
    bool ChoosesWaveInput;      // reads "WaveInputID"; otherwise the input is the wave mapper (-1)
    bool WizardAtStart;         // the configuration wizard may run at start
    bool DefaultToolSetting;    // "ToolDefault" chooses the tool pressed at start
    bool CursorModuleFirst;     // the program body creates TToolCursors before the main window
    QStringView PlaySelectionHint;

    QString Product() const { return ProductName.toString(); }
};

inline constexpr TEdition OstrelEdition{
    u"Ostrel",
    u"SOFTWARE\\Quorvel Software\\Ostrel\\1\\Config",
    u"Ostrel.chm",
    true, true, true, true, true, true, true, false,
    u"Play|Click to play the selected region",
};

inline constexpr TEdition CorvaneEdition{
    u"Corvane",
    u"SOFTWARE\\Quorvel Software\\Corvane (Advanced)\\1\\Config",
    u"Corvane.chm",
    false, false, false, false, false, false, false, true,
    u"Play|Click to play the visible region",
};

// The edition of this program; OstrelEdition until SetEdition is called.
const TEdition& CurrentEdition();
// Called once by the program body before any form is created (tests call it per test).
void SetEdition(const TEdition& Edition);
