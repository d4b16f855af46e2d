// The main window's settings: text values under the edition's configuration key of
// HKEY_LOCAL_MACHINE, read once while the window is created (a missing value is created at once with
// its default) and written back once when it closes; and the toolbar layout under the same path of
// HKEY_CURRENT_USER. Main thread.

#include "shell/MainWindow.h"

#include "platform/files/Files.h"
#include "platform/messages/MessageService.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Rtl.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "shell/SamplerMenu.h"
#include "shell/OpenDialogHost.h"
#include "shell/Edition.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace {

// ---- value texts ------------------------------------------------------------------------------------

QString BoolText(bool Value)
{
    return Value ? QStringLiteral("true") : QStringLiteral("false");
}

bool ToBool(const QString& Text)
{
    // Only the exact text "true" reads as true; "True", "1" or an empty text all read as false.
    return Text == QLatin1String("true");
}

// The folder the file dialogs start in when none was chosen yet.
QString DefaultDialogFolder()
{
    const QString Desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Falls back to the home folder when the desktop location is unknown or does not exist.
    return !Desktop.isEmpty() && plat::DirectoryExists(Desktop) ? Desktop : QDir::homePath();
}

QString ColourText(int Slot)
{
    // A slot outside 1 to DisplayColourCount gives an empty text, so a default code beyond the
    // colour slots creates an empty value.
    return Slot >= 1 && Slot <= DisplayColourCount ? plat::ColorToString(DisplayColours[Slot]) : QString();
}

// The text a missing value is created with, by its default code.
QString DefaultText(int Code)
{
    // Code 0 gives the dialog start folder. Codes 1 to 5, and any code not listed, fall to the
    // default branch and take that colour slot's current text; for example, code 3 creates the
    // value with slot 3's colour text.
    switch (Code) {
    case 0: return DefaultDialogFolder();
    case 6: case 9: case 21: return QString();
    case 7: return QStringLiteral("true");
    case 8: return QStringLiteral("false");
    case 10: return QStringLiteral("480");
    case 11: return QStringLiteral("640");
    case 12: return QStringLiteral("54");
    case 13: return QStringLiteral("104");
    case 14: return QStringLiteral("-1");
    case 15: return QStringLiteral("0");
    case 16: return QStringLiteral("1");
    case 17: return QStringLiteral("4");
    case 18: return QStringLiteral("6");
    case 19: return QStringLiteral("10000");
    case 20: return QStringLiteral("20");
    case 22: return QStringLiteral("128");
    case 23: case 26: return QStringLiteral("2");
    case 24: return QStringLiteral("Ostrel");
    case 25: return QStringLiteral("C");
    case 27: return QStringLiteral("30");
    default: return ColourText(Code);
    }
}

// Peak-cache block sizes accepted from the settings: a positive multiple of 64 that fits in one piece
// of the peak-cache rebuild.
constexpr int CacheSizeStep = 64;
constexpr int MaxCacheSize = 131072;
constexpr int StartCacheSize = 128;

bool IsUsableCacheSize(int Size)
{
    // For example, 128 and 131072 pass; 100 fails because 100 % 64 is 36, and 0 or any negative
    // size fails.
    return Size > 0 && Size <= MaxCacheSize && Size % CacheSizeStep == 0;
}

// ---- the read table ---------------------------------------------------------------------------------

// Each block runs under its own guard: a value that does not convert ends its block, the rest of the
// block keeps its start values, and reading goes on with the next block. Block D is read also when
// the key cannot be opened.
enum TBlock { BlockA, BlockB, BlockC, BlockD };

using TApply = std::function<void(TMainForm&, const QString&)>;
using TCondition = std::function<bool(const TMainForm&)>;

// One row of the read table: which value it is, how its default is formed, which block reads it,
// and how its text reaches the window or a global.
struct TReadSetting {
    QString Name;
    int Code;        // default code; for a colour, the DisplayColours slot whose text is the default
    TBlock Block;
    bool Colour;     // read with the colour reader
    TApply Apply;    // throws plat::EConvertError for a text that does not convert
    TCondition Skip; // when set and true, the value is neither read nor created
};

bool NoCDExtraction(const TMainForm&)
{
    return !CurrentEdition().CDExtraction;
}
bool NoVSTPlugins(const TMainForm&)
{
    return !CurrentEdition().VSTPlugins;
}

const std::vector<TReadSetting>& ReadTable()
{
    // Built once on first use. Row order is the reading order within each block, which matters
    // where a later row's Skip looks at a value an earlier row set: ShowWizardOnStartup in block C
    // comes before showopendialog in block D.
    static const std::vector<TReadSetting> Table = [] {
        std::vector<TReadSetting> T;
        // Add makes a plain text row; an empty Skip means the row is always read.
        auto Add = [&T](const char* Name, int Code, TBlock Block, TApply Apply, TCondition Skip = {}) {
            T.push_back({QString::fromLatin1(Name), Code, Block, false, std::move(Apply), std::move(Skip)});
        };
        auto Colour = [&T](const char* Name, int Code, int Slot) {
            // Colour rows always belong to block B and write straight into DisplayColours. A text
            // StringToColor cannot convert ends block B, and ReadBlock then restores
            // DefaultDisplayColours.
            T.push_back({QString::fromLatin1(Name), Code, BlockB, true,
                         [Slot](TMainForm&, const QString& V) { DisplayColours[Slot] = plat::StringToColor(V); },
                         {}});
        };
        using F = TMainForm;
        using S = const QString;

        Add("OpenDir", 0, BlockA, [](F& M, S& V) { M.OpenDir = V; });
        Add("SaveDir", 0, BlockA, [](F& M, S& V) { M.SaveDir = V; });
        Add("SaveSFDir", 0, BlockA, [](F& M, S& V) { M.SaveSFDir = V; });
        Add("SaveMidDir", 0, BlockA, [](F& M, S& V) { M.SaveMidDir = V; });
        Add("SaveTrkDir", 0, BlockA, [](F& M, S& V) { M.SaveTrkDir = V; });
        Add("OpenPoint", 0, BlockA, [](F& M, S& V) { M.OpenPointDir = V; });
        Add("SavePoint", 0, BlockA, [](F& M, S& V) { M.SavePointDir = V; });

        // The default text comes from the slot named by Code, and the read value goes to the slot
        // given third. These differ for BarColour (code 7, slot 6), and SegColour and RegBarColour
        // both take code 8.
        Colour("BGColour", 1, 1);
        Colour("LineColour", 2, 2);
        Colour("WaveColour", 3, 3);
        Colour("DivColour", 4, 4);
        Colour("DisabledColour", 5, 5);
        Colour("BarColour", 7, 6);
        Colour("SegColour", 8, 7);
        Colour("RegBarColour", 8, 8);
        // Their own slots' start values, so that the selected trace stays visible on its background.
        Colour("SelectedWaveColour", 10, 10);
        Colour("SelectedBGColour", 11, 11);

        // Texts are cut to 255 and 2 characters before they reach KeymapSettings.
        Add("MapTrackName", 24, BlockC, [](F& M, S& V) { M.KeymapSettings.Name = V.left(255); });
        Add("MapBaseKey", 25, BlockC, [](F& M, S& V) { M.KeymapSettings.NoteName = V.left(2); });
        Add("MapBaseOct", 26, BlockC, [](F& M, S& V) { M.KeymapSettings.Octave = plat::StrToInt(V); });
        Add("BaseKeyInt", 16, BlockC, [](F& M, S& V) { M.KeymapSettings.NoteIndex = plat::StrToInt(V); });
        Add("MapInterval", 15, BlockC, [](F& M, S& V) { M.KeymapSettings.Interval = plat::StrToInt(V); });
        Add("MapUseWhiteKeys", 8, BlockC, [](F& M, S& V) { M.KeymapSettings.WhiteKeysOnly = ToBool(V); });
        Add("MapUseBaseNote", 8, BlockC, [](F& M, S& V) { M.KeymapSettings.BaseNoteOnly = ToBool(V); });
        Add("MapReverseNotes", 8, BlockC, [](F& M, S& V) { M.KeymapSettings.ReverseNotes = ToBool(V); });
        Add("MapSmoothEndPoints", 7, BlockC, [](F& M, S& V) { M.KeymapSettings.SmoothEndPoints = ToBool(V); });
        Add("MapSmoothBatch", 8, BlockC, [](F& M, S& V) { M.KeymapSettings.SmoothBatch = ToBool(V); });
        Add("MapSmoothPos", 27, BlockC, [](F& M, S& V) { M.KeymapSettings.SmoothingLevel = plat::StrToInt(V); });
        // File1 to File4 fill ReopenCaptions[0..3], and MRD0 to MRD7 fill RecentDirList[0..7]; the
        // Units row below uses entry 8 of the same list.
        for (int N = 0; N < 4; ++N)
            T.push_back({QStringLiteral("File%1").arg(N + 1), 6, BlockC, false,
                         [N](F& M, S& V) { M.ReopenCaptions[N] = V; }, {}});
        for (int N = 0; N < 8; ++N)
            T.push_back({QStringLiteral("MRD%1").arg(N), 21, BlockC, false,
                         [N](F& M, S& V) { M.RecentDirList[N] = V; }, {}});
        Add("CPLoc", 9, BlockC, [](F&, S& V) { ControlPanelPath = V; });
        Add("EditLoc", 6, BlockC, [](F&, S& V) { WaveEditorPath = V; });
        Add("SDSOff", 15, BlockC, [](F&, S& V) { SdsOffSetting = plat::StrToInt(V); });
        Add("Height", 10, BlockC, [](F&, S& V) { WindowHeight = plat::StrToInt(V); });
        Add("Width", 11, BlockC, [](F&, S& V) { WindowWidth = plat::StrToInt(V); });
        Add("Left", 12, BlockC, [](F&, S& V) { WindowLeft = plat::StrToInt(V); });
        Add("Top", 13, BlockC, [](F&, S& V) { WindowTop = plat::StrToInt(V); });
        // Any stored number other than wsMaximized gives wsNormal.
        Add("MWS", 15, BlockC, [](F&, S& V) {
            WindowStateSetting = plat::StrToInt(V) == wsMaximized ? wsMaximized : wsNormal;
        });
        Add("MidiChannel", 16, BlockC, [](F&, S& V) { MidiChannelSetting = plat::StrToInt(V); });
        Add("Haid", 15, BlockC, [](F&, S& V) { HaidSetting = plat::StrToInt(V); });
        // CD rows are neither read nor created when the edition has no CD extraction, and
        // WriteTable skips them on the same condition.
        Add("CDDriveNumber", 15, BlockC, [](F& M, S& V) { M.CDDriveNumber = plat::StrToInt(V); }, NoCDExtraction);
        Add("CDJitter", 23, BlockC, [](F& M, S& V) { M.CDJitter = plat::StrToInt(V); }, NoCDExtraction);
        Add("CDExtractPath", 21, BlockC, [](F& M, S& V) { M.CDExtractPath = V; }, NoCDExtraction);
        Add("Did", 15, BlockC, [](F&, S& V) { DidValue = plat::StrToInt(V); });
        Add("THold", 20, BlockC, [](F& M, S& V) { M.StripThreshold = plat::StrToInt(V); });
        Add("ToolDefault", 15, BlockC, [](F& M, S& V) { M.ToolDefault = plat::StrToInt(V); });
        Add("Gapp", 19, BlockC, [](F& M, S& V) { M.StripGap = plat::StrToInt(V); });
        Add("PNo", 15, BlockC, [](F&, S& V) { ProfileIndex = plat::StrToInt(V); });
        Add("Units", 23, BlockC, [](F& M, S& V) { M.RecentDirList[8] = V; });
        Add("VSTPath", 21, BlockC, [](F& M, S& V) { M.VSTPath = V; }, NoVSTPlugins);
        // WaveInputID is read only by editions that choose a wave input.
        Add("WaveInputID", 14, BlockC, [](F& M, S& V) { M.WaveInputDeviceID = plat::StrToInt(V); },
            [](const F&) { return !CurrentEdition().ChoosesWaveInput; });
        Add("WaveID", 14, BlockC, [](F& M, S& V) { M.WaveDeviceID = plat::StrToInt(V); });
        Add("TempPath", 21, BlockC, [](F& M, S& V) { M.TempFolder = V; });
        Add("ShowWizardOnStartup", 7, BlockC, [](F& M, S& V) { M.WizardOnStartup = ToBool(V); });
        Add("WaveCacheSize", 22, BlockC, [](F& M, S& V) {
            const int Size = plat::StrToInt(V);
            // A size that fails IsUsableCacheSize becomes StartCacheSize without raising, so the
            // rest of block C is still read.
            M.WaveCacheSize = IsUsableCacheSize(Size) ? Size : StartCacheSize;
        });

        Add("Seconds", 17, BlockD, [](F& M, S& V) { M.WaveSeconds = plat::StrToInt(V); });
        Add("Buffers", 18, BlockD, [](F& M, S& V) { M.WaveBuffers = plat::StrToInt(V); });
        Add("Max", 8, BlockD, [](F& M, S& V) {
            // A false text leaves StartWindowState as it was; only true sets it to maximized.
            if (ToBool(V))
                M.StartWindowState = Qt::WindowMaximized;
        });
        Add("ShowIcon", 7, BlockD, [](F&, S& V) { ShowPointIcons = ToBool(V); });
        Add("ShowLock", 7, BlockD, [](F&, S& V) { ShowLockIcons = ToBool(V); });
        Add("ShowSegmentBar", 7, BlockD, [](F& M, S& V) { M.SelectionBarChecked = ToBool(V); });
        Add("ShowRegionBar", 7, BlockD, [](F& M, S& V) { M.RegionBarChecked = ToBool(V); });
        Add("ScanWaveOnLoad", 7, BlockD, [](F& M, S& V) { M.ScanWaveOnLoad = ToBool(V); });
        Add("ShowEnable", 7, BlockD, [](F&, S& V) { ShowEnableIcons = ToBool(V); });
        Add("ShowTips", 7, BlockD, [](F&, S& V) { ShowTipsSetting = ToBool(V); });
        Add("FilterEnable", 8, BlockD, [](F&, S& V) { FilterEnable = ToBool(V); });
        Add("ShowButtonText", 7, BlockD, [](F&, S& V) { ShowButtonText = ToBool(V); });
        Add("SetOneBar", 8, BlockD, [](F& M, S& V) { M.SetOneBar = ToBool(V); });
        Add("prompt", 7, BlockD, [](F&, S& V) { PromptSave = ToBool(V); });
        // Skipped while the wizard is due, which leaves ShowOpenDialog at the false that
        // ReadSettings set before block D.
        Add("showopendialog", 7, BlockD, [](F& M, S& V) { M.ShowOpenDialog = ToBool(V); },
            [](const F& M) { return M.WizardOnStartup; });
        Add("OldRMB", 8, BlockD, [](F&, S& V) { OldRightButton = ToBool(V); });
        // Skipped when MakeTempStores made no undo store. It then set EnableUndo to false, and
        // skipping the row keeps a stored true from switching undo back on.
        Add("EnableUndo", 7, BlockD, [](F& M, S& V) { M.EnableUndo = ToBool(V); },
            [](const F&) { return UndoStore == nullptr; });
        return T;
    }();
    return Table;
}

// The text reader and the colour reader: an existing value's text; otherwise the default, written at
// once (a failure of that write is not reported; with no key open nothing can be written).
QString ReadSettingText(plat::TRegistry& Key, const TReadSetting& Setting)
{
    // An existing value is returned as text; converting it is left to the row's Apply.
    if (Key.HasCurrentKey() && Key.ValueExists(Setting.Name))
        return Key.ReadString(Setting.Name);
    // Colour rows take ColourText of Code and all other rows take DefaultText of Code, even for a
    // code in the colour range.
    const QString Text = Setting.Colour ? ColourText(Setting.Code) : DefaultText(Setting.Code);
    try {
        // The created value is written even when its text is empty. A failed write is dropped, so
        // reading continues with the default.
        Key.WriteString(Setting.Name, Text);
    } catch (const std::exception&) {
    }
    return Text;
}

void ReadBlock(TMainForm& Form, plat::TRegistry& Key, TBlock Block)
{
    // One try covers the whole block: the first exception from a read or an Apply skips every
    // later row of that block, and those rows keep the values they already had.
    try {
        for (const TReadSetting& Setting : ReadTable()) {
            if (Setting.Block != Block || (Setting.Skip && Setting.Skip(Form)))
                continue;
            Setting.Apply(Form, ReadSettingText(Key, Setting));
        }
    } catch (const std::exception&) {
        // Only block B restores defaults on failure, so colours that were already read are not
        // left mixed with unread ones.
        if (Block == BlockB)
            DisplayColours = DefaultDisplayColours;
    }
}

// ---- the write table --------------------------------------------------------------------------------

using TSource = std::function<std::optional<QString>(const TMainForm&)>;

// One row of the write table. Rows are written in table order, and a row that yields no text
// leaves whatever the key already holds.
struct TWriteSetting {
    QString Name;
    TSource Source;  // nothing: the value is not written this time
    TCondition Skip; // the edition does not keep the value
};

// A dialog's initial folder is kept unless it still holds the dialog's file pattern.
std::optional<QString> DialogFolder(const QString& Folder, const char* Pattern)
{
    // For example, an OpenDir of "*.wav" or an empty OpenDir is not written, so the earlier stored
    // folder stays; any other text is written.
    if (Folder.isEmpty() || Folder == QLatin1String(Pattern))
        return std::nullopt;
    return Folder;
}

const std::vector<TWriteSetting>& WriteTable()
{
    static const std::vector<TWriteSetting> Table = [] {
        std::vector<TWriteSetting> T;
        using F = TMainForm;
        auto Add = [&T](const QString& Name, TSource Source, TCondition Skip = {}) {
            T.push_back({Name, std::move(Source), std::move(Skip)});
        };
        // Text, Int and Bool wrap a getter into a Source that always yields a value. Int writes
        // the decimal text of a qint64, and Bool writes "true" or "false".
        auto Text = [&Add](const char* Name, std::function<QString(const F&)> Get, TCondition Skip = {}) {
            Add(QString::fromLatin1(Name), [Get](const F& M) { return std::optional<QString>(Get(M)); },
                std::move(Skip));
        };
        auto Int = [&Text](const char* Name, std::function<qint64(const F&)> Get, TCondition Skip = {}) {
            Text(Name, [Get](const F& M) { return plat::IntToStr(Get(M)); }, std::move(Skip));
        };
        auto Bool = [&Text](const char* Name, std::function<bool(const F&)> Get) {
            Text(Name, [Get](const F& M) { return BoolText(Get(M)); });
        };

        Add(QStringLiteral("OpenDir"), [](const F& M) { return DialogFolder(M.OpenDir, "*.wav"); });
        Add(QStringLiteral("OpenPoint"), [](const F& M) { return DialogFolder(M.OpenPointDir, "*.cvp"); });
        Add(QStringLiteral("SaveDir"), [](const F& M) -> std::optional<QString> {
            // SaveDir is dropped on any asterisk rather than on one fixed pattern.
            if (M.SaveDir.isEmpty() || M.SaveDir.contains(QLatin1Char('*')))
                return std::nullopt;
            return M.SaveDir;
        });
        Add(QStringLiteral("SaveMidDir"), [](const F& M) { return DialogFolder(M.SaveMidDir, "*.mid"); });
        Add(QStringLiteral("SaveSFDir"), [](const F& M) { return DialogFolder(M.SaveSFDir, "*.sf2"); });
        Add(QStringLiteral("SavePoint"), [](const F& M) { return DialogFolder(M.SavePointDir, "*.cvp"); });
        Add(QStringLiteral("SaveTrkDir"), [](const F& M) { return DialogFolder(M.SaveTrkDir, "*.trk"); });
        Text("VSTPath", [](const F& M) { return M.VSTPath; }, NoVSTPlugins);
        Text("CDExtractPath", [](const F& M) { return M.CDExtractPath; }, NoCDExtraction);
        Int("CDJitter", [](const F& M) { return M.CDJitter; }, NoCDExtraction);
        Int("CDDriveNumber", [](const F& M) { return M.CDDriveNumber; }, NoCDExtraction);
        Text("TempPath", [](const F& M) { return M.TempFolder; });
        for (int N = 0; N < 8; ++N)
            Add(QStringLiteral("MRD%1").arg(N), [N](const F& M) { return std::optional<QString>(M.RecentDirList[N]); });
        const char* const ColourNames[DisplayColourCount] = {
            "BGColour", "LineColour", "WaveColour", "DivColour", "DisabledColour", "BarColour",
            "SegColour", "RegBarColour", "RegSegColour", "SelectedWaveColour", "SelectedBGColour"};
        // The name at index Slot - 1 goes with slot Slot's colour text, so slot 1 is written as
        // BGColour.
        for (int Slot = 1; Slot <= DisplayColourCount; ++Slot)
            Text(ColourNames[Slot - 1], [Slot](const F&) { return ColourText(Slot); });
        for (int N = 0; N < 4; ++N)
            Add(QStringLiteral("File%1").arg(N + 1),
                [N](const F& M) { return std::optional<QString>(M.ReopenCaptions[N]); });
        Text("CPLoc", [](const F&) { return ControlPanelPath; });
        Text("EditLoc", [](const F&) { return WaveEditorPath; });
        Int("WaveID", [](const F& M) { return M.WaveDeviceID; });
        Int("WaveInputID", [](const F& M) { return M.WaveInputDeviceID; });
        Int("MinID", [](const F& M) { return M.MidiInputChoice; });
        Int("MoutID", [](const F& M) { return M.MidiOutputChoice; });
        // Entry 8 of RecentDirList holds the Units text, which the read table's Units row reads
        // back into the same entry.
        Text("Units", [](const F& M) { return M.RecentDirList[8]; });
        Int("MidiChannel", [](const F&) { return MidiChannelSetting; });
        Int("Seconds", [](const F& M) { return M.WaveSeconds; });
        Int("Buffers", [](const F& M) { return M.WaveBuffers; });
        Int("SDSOff", [](const F&) { return SdsOffSetting; });
        Int("Gapp", [](const F& M) { return M.StripGap; });
        Int("THold", [](const F& M) { return M.StripThreshold; });
        // Haid is always written as 0, whatever HaidSetting was read as.
        Int("Haid", [](const F&) { return 0; });
        Int("PNo", [](const F&) { return ProfileIndex; });
        Int("Did", [](const F&) { return DidValue; });
        Int("MWS", [](const F&) { return WindowStateSetting; });
        Int("Height", [](const F&) { return WindowHeight; });
        Int("Width", [](const F&) { return WindowWidth; });
        Int("Left", [](const F&) { return WindowLeft; });
        Int("Top", [](const F&) { return WindowTop; });
        Int("ToolDefault", [](const F& M) { return M.ToolDefault; });
        Int("WaveCacheSize", [](const F& M) { return M.WaveCacheSize; });
        Text("MapTrackName", [](const F& M) { return M.KeymapSettings.Name; });
        Text("MapBaseKey", [](const F& M) { return M.KeymapSettings.NoteName; });
        Int("MapBaseOct", [](const F& M) { return M.KeymapSettings.Octave; });
        Int("MapInterval", [](const F& M) { return M.KeymapSettings.Interval; });
        Int("BaseKeyInt", [](const F& M) { return M.KeymapSettings.NoteIndex; });
        Bool("MapUseWhiteKeys", [](const F& M) { return M.KeymapSettings.WhiteKeysOnly; });
        Bool("MapUseBaseNote", [](const F& M) { return M.KeymapSettings.BaseNoteOnly; });
        Bool("MapReverseNotes", [](const F& M) { return M.KeymapSettings.ReverseNotes; });
        Bool("MapSmoothEndPoints", [](const F& M) { return M.KeymapSettings.SmoothEndPoints; });
        Bool("MapSmoothBatch", [](const F& M) { return M.KeymapSettings.SmoothBatch; });
        Int("MapSmoothPos", [](const F& M) { return M.KeymapSettings.SmoothingLevel; });
        // The wizard runs at most on the first start after it was asked for.
        Bool("ShowWizardOnStartup", [](const F&) { return false; });
        // Max is taken from the window's state at close, not from StartWindowState.
        Bool("Max", [](const F& M) { return M.isMaximized(); });
        Bool("ShowButtonText", [](const F&) { return ShowButtonText; });
        Bool("showopendialog", [](const F& M) { return M.ShowOpenDialog; });
        Bool("ShowSegmentBar", [](const F& M) { return M.SelectionBarChecked; });
        Bool("ShowRegionBar", [](const F& M) { return M.RegionBarChecked; });
        Bool("ScanWaveOnLoad", [](const F& M) { return M.ScanWaveOnLoad; });
        Bool("ShowIcon", [](const F&) { return ShowPointIcons; });
        Bool("prompt", [](const F&) { return PromptSave; });
        Bool("ShowLock", [](const F&) { return ShowLockIcons; });
        Bool("ShowEnable", [](const F&) { return ShowEnableIcons; });
        Bool("FilterEnable", [](const F&) { return FilterEnable; });
        Bool("EnableUndo", [](const F& M) { return M.EnableUndo; });
        Bool("OldRMB", [](const F&) { return OldRightButton; });
        Bool("SetOneBar", [](const F& M) { return M.SetOneBar; });
        // With no open dialog, AutoPlay is written as true; otherwise it follows the dialog's
        // check box.
        Bool("AutoPlay", [](const F&) { return OdForm == nullptr || OdForm->Chek->isChecked(); });
        return T;
    }();
    return Table;
}

void ReportFailedUpdate()
{
    // Shown once per failed value, so several failures in one write show several dialogs.
    plat::MessageDlg(QStringLiteral("Registry Update Failed!"), plat::mtError, plat::mbOK);
}

// The value writer: a REG_SZ value; a failure is reported and the caller goes on.
void WriteSettingText(plat::TRegistry& Key, const QString& Name, const QString& Text)
{
    try {
        Key.WriteString(Name, Text);
    } catch (const std::exception&) {
        ReportFailedUpdate();
    }
}

// ---- temporary stores -------------------------------------------------------------------------------

// A file-backed store on a new "CVT" file in Folder, or null. The name goes to TempFileName.
TFileAndMemoryStream* MakeStoreIn(const QString& Folder)
{
    try {
        // Any std::exception while making the store becomes null, which MakeTempStores treats as a
        // folder that cannot hold a store.
        return MakeTempStore(Folder, QStringLiteral("CVT"));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ---- toolbar layout ---------------------------------------------------------------------------------

// Revision of the saved layout; a layout saved under another revision is ignored.
constexpr int ToolbarLayoutRev = 1;

struct TDock {
    const char* Name;
    Qt::ToolBarArea Area;
};
// RestoreToolbarLayout rebuilds the docks in this table's order; the first entry is also
// DockName's fallback.
constexpr TDock Docks[] = {
    {"Dock1", Qt::TopToolBarArea},
    {"Dock2", Qt::LeftToolBarArea},
    {"Dock3", Qt::BottomToolBarArea},
    {"Dock4", Qt::RightToolBarArea},
};

QString DockName(Qt::ToolBarArea Area)
{
    for (const TDock& Dock : Docks)
        if (Dock.Area == Area)
            return QString::fromLatin1(Dock.Name);
    // An area not in Docks, such as NoToolBarArea, is saved as Dock1.
    return QString::fromLatin1(Docks[0].Name);
}

Qt::ToolBarArea DockArea(const QString& Name)
{
    // Names compare without regard to case; an unknown name gives NoToolBarArea, which
    // ReadPlacement treats as no dock.
    for (const TDock& Dock : Docks)
        if (Name.compare(QLatin1String(Dock.Name), Qt::CaseInsensitive) == 0)
            return Dock.Area;
    return Qt::NoToolBarArea;
}

// Where a toolbar sits: its dock, its row in the dock (0 nearest the window's edge, as the docks add
// rows) and its position along the row in pixels.
struct TPlacement {
    QToolBar* Bar = nullptr;
    Qt::ToolBarArea Area = Qt::TopToolBarArea;
    int Row = 0;
    int Pos = 0;
    bool Visible = true;
};

bool IsHorizontal(Qt::ToolBarArea Area)
{
    return Area == Qt::TopToolBarArea || Area == Qt::BottomToolBarArea;
}

// The placements of Bars as the window lays them out now.
std::vector<TPlacement> CurrentPlacements(QMainWindow& Window, const QList<QToolBar*>& Bars)
{
    std::vector<TPlacement> Result;
    std::map<Qt::ToolBarArea, std::vector<int>> RowCoordinates;
    for (QToolBar* Bar : Bars) {
        TPlacement P;
        P.Bar = Bar;
        P.Area = Window.toolBarArea(Bar);
        if (P.Area == Qt::NoToolBarArea)
            P.Area = Qt::TopToolBarArea;
        P.Visible = !Bar->isHidden();
        const QRect Box = Bar->geometry();
        P.Pos = IsHorizontal(P.Area) ? Box.x() : Box.y();
        P.Row = IsHorizontal(P.Area) ? Box.y() : Box.x();  // a coordinate until ranked below
        RowCoordinates[P.Area].push_back(P.Row);
        Result.push_back(P);
    }
    // Each dock's distinct row coordinates, sorted ascending, become row indices; bottom and right
    // docks are reversed so that row 0 is nearest the window's edge. For example, top bars at y 0
    // and 30 get rows 0 and 1, while bottom bars at y 500 and 530 get rows 1 and 0.
    for (auto& [Area, Coordinates] : RowCoordinates) {
        std::sort(Coordinates.begin(), Coordinates.end());
        Coordinates.erase(std::unique(Coordinates.begin(), Coordinates.end()), Coordinates.end());
        if (Area == Qt::BottomToolBarArea || Area == Qt::RightToolBarArea)
            std::reverse(Coordinates.begin(), Coordinates.end());
    }
    for (TPlacement& P : Result) {
        const std::vector<int>& Coordinates = RowCoordinates[P.Area];
        // Each bar's coordinate was pushed into its own dock's list, so find always locates it.
        P.Row = static_cast<int>(std::find(Coordinates.begin(), Coordinates.end(), P.Row) - Coordinates.begin());
    }
    return Result;
}

// The saved placement of P's toolbar under Key, when there is a usable one. A value of the wrong type
// makes it unusable: the toolbar keeps its default place.
bool ReadPlacement(plat::TRegistry& Key, TPlacement& P)
{
    try {
        int Rev = 0, Visible = 0, Row = 0, Pos = 0;
        // A missing or non-numeric Rev, or one other than ToolbarLayoutRev, makes the whole
        // placement unusable.
        if (!plat::TryStrToInt(Key.ReadString(QStringLiteral("Rev")), Rev) || Rev != ToolbarLayoutRev)
            return false;
        if (!plat::TryStrToInt(Key.ReadString(QStringLiteral("Visible")), Visible)
            || !plat::TryStrToInt(Key.ReadString(QStringLiteral("DockRow")), Row)
            || !plat::TryStrToInt(Key.ReadString(QStringLiteral("DockPos")), Pos) || Row < 0)
            return false;
        // DockedTo wins; LastDock is consulted only when DockedTo names no known dock.
        Qt::ToolBarArea Area = DockArea(Key.ReadString(QStringLiteral("DockedTo")));
        if (Area == Qt::NoToolBarArea)
            Area = DockArea(Key.ReadString(QStringLiteral("LastDock")));
        if (Area == Qt::NoToolBarArea)
            return false;
        P.Area = Area;
        P.Row = Row;
        P.Pos = Pos;
        P.Visible = Visible != 0;
        return true;
    } catch (const plat::ERegistryException&) {
        return false;
    }
}

}  // namespace

// ---- TMainForm --------------------------------------------------------------------------------------

void TMainForm::ReadSettings()
{
    const TEdition& Edition = CurrentEdition();
    plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
    // The key is created when it is missing, so Opened is false only when neither opening nor
    // creating worked.
    const bool Opened = Key.OpenKey(Edition.ConfigKey.toString(), true);

    // Blocks A to C are read only with an open key. Block D is read either way, and without a key
    // it takes its defaults, since ReadSettingText then writes nothing.
    for (TBlock Block : {BlockA, BlockB, BlockC})
        if (Opened)
            ReadBlock(*this, Key, Block);

    // The stores are made whatever blocks A to C did: the rest of the system needs both.
    MakeTempStores();
    // When the stores could not be made, block D is not read and the registry error below is not
    // shown either.
    if (CreationFailed)
        return;

    // Forced before block D so that the showopendialog row, which is skipped while the wizard is
    // due, leaves it false.
    if (WizardOnStartup)
        ShowOpenDialog = false;
    ReadBlock(*this, Key, BlockD);

    // Without the key, the sampler popup's Transmit command is disabled.
    if (!Opened && CoolGeneralSamplerPopup != nullptr)
        CoolGeneralSamplerPopup->Transmit1->setEnabled(false);
    if (!Opened)
        plat::MessageDlg(QStringLiteral("An error occured when accessing the registry!"), plat::mtError, plat::mbOK);
    else
        Key.CloseKey();
}

void TMainForm::MakeTempStores()
{
    // An empty or missing folder from block C is replaced before any store is made.
    if (TempFolder.isEmpty() || !plat::DirectoryExists(TempFolder))
        TempFolder = plat::SystemTempFolder();
    // Stores of runs that were killed or crashed; those of running instances are locked and stay.
    plat::RemoveOrphanedTempFiles(TempFolder, QStringLiteral("CVT"));

    // A folder that cannot hold a store gives way to the system's temporary folder.
    auto MakeStore = [this]() -> TFileAndMemoryStream* {
        if (TFileAndMemoryStream* Store = MakeStoreIn(TempFolder))
            return Store;
        const QString SystemFolder = plat::SystemTempFolder();
        // When TempFolder already is the system folder, no second try is made there.
        if (TempFolder == SystemFolder)
            return nullptr;
        // TempFolder keeps the system folder, so the next store is also made there and
        // WriteSettings later saves this folder as TempPath.
        TempFolder = SystemFolder;
        return MakeStoreIn(TempFolder);
    };

    // The undo store comes first; if making it moved TempFolder, the sample store is tried in the
    // new folder.
    UndoStore = MakeStore();
    if (UndoStore == nullptr)
        EnableUndo = false;
    SampleStore = MakeStore();
    if (SampleStore != nullptr)
        return;

    // Without a sample store the undo store is freed too, so either both stores exist or neither
    // does.
    FreeTempStore(UndoStore);
    delete UndoStore;
    UndoStore = nullptr;
    // CreationFailed makes ReadSettings return before block D.
    CreationFailed = true;
    plat::MessageDlg(QStringLiteral("Cannot create a temporary file in %1!\r\n\r\n%2 cannot start: check that the "
                                    "temporary folder exists, is writable and has free space.")
                         .arg(TempFolder, CurrentEdition().Product()),
                     plat::mtError, plat::mbOK);
}

void TMainForm::WriteSettings()
{
    plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
    // A key that cannot be opened or created is reported once, and nothing is written.
    if (!Key.OpenKey(CurrentEdition().ConfigKey.toString(), true)) {
        ReportFailedUpdate();
        return;
    }
    for (const TWriteSetting& Setting : WriteTable()) {
        // Rows the edition does not keep are skipped entirely, so their stored values stay as they
        // were.
        if (Setting.Skip && Setting.Skip(*this))
            continue;
        if (const std::optional<QString> Text = Setting.Source(*this))
            WriteSettingText(Key, Setting.Name, *Text);
    }
    Key.CloseKey();
}

void TMainForm::SaveToolbarLayout()
{
    const QString Root = CurrentEdition().ConfigKey.toString() + QLatin1Char('\\');
    plat::TRegistry Key(plat::HKEY_CURRENT_USER);
    for (const TPlacement& P : CurrentPlacements(*this, {MenuBar, ViewToolbar, EditToolbar, FileToolbar, PlayToolbar})) {
        // Each bar gets its own subkey named after its objectName under the edition's key in
        // HKEY_CURRENT_USER; bars with the same object name would share one subkey. A bar whose
        // subkey cannot be opened is skipped.
        if (!Key.OpenKey(QLatin1Char('\\') + Root + P.Bar->objectName(), true))
            continue;
        const QString Dock = DockName(P.Area);
        // A write failure drops only the remaining values of this bar; the key is still closed and
        // the next bar goes on.
        try {
            Key.WriteString(QStringLiteral("Rev"), plat::IntToStr(ToolbarLayoutRev));
            Key.WriteString(QStringLiteral("Visible"), plat::IntToStr(P.Visible ? 1 : 0));
            Key.WriteString(QStringLiteral("DockedTo"), Dock);
            // DockedTo and LastDock get the same name, and the float position is always written as
            // zero.
            Key.WriteString(QStringLiteral("LastDock"), Dock);
            Key.WriteString(QStringLiteral("DockRow"), plat::IntToStr(P.Row));
            Key.WriteString(QStringLiteral("DockPos"), plat::IntToStr(P.Pos));
            Key.WriteString(QStringLiteral("FloatLeft"), QStringLiteral("0"));
            Key.WriteString(QStringLiteral("FloatTop"), QStringLiteral("0"));
        } catch (const std::exception&) {
        }
        Key.CloseKey();
    }
}

void TMainForm::RestoreToolbarLayout()
{
    const QString Root = CurrentEdition().ConfigKey.toString() + QLatin1Char('\\');
    const QList<QToolBar*> Bars = {MenuBar, ViewToolbar, EditToolbar, FileToolbar, PlayToolbar};
    // Starting from the current layout means a bar without a usable saved placement keeps its
    // present dock, row and position.
    std::vector<TPlacement> Placements = CurrentPlacements(*this, Bars);

    plat::TRegistry Key(plat::HKEY_CURRENT_USER);
    bool Saved = false;
    for (TPlacement& P : Placements) {
        if (Key.OpenKey(QLatin1Char('\\') + Root + P.Bar->objectName(), false)) {
            // ReadPlacement stands before the ||, so every bar is read even after an earlier one
            // succeeded.
            Saved = ReadPlacement(Key, P) || Saved;
            Key.CloseKey();
        }
    }
    // With no usable placement at all, the layout is left untouched.
    if (!Saved)
        return;

    // Sorted by row, then position, across all docks. Within a dock this is the add order, and
    // bars with equal row and position keep their list order.
    std::stable_sort(Placements.begin(), Placements.end(), [](const TPlacement& A, const TPlacement& B) {
        return std::tie(A.Row, A.Pos) < std::tie(B.Row, B.Pos);
    });
    for (const TPlacement& P : Placements)
        removeToolBar(P.Bar);
    for (const TDock& Dock : Docks) {
        std::optional<int> LastRow;
        for (const TPlacement& P : Placements) {
            if (P.Area != Dock.Area)
                continue;
            // A break is added only when the row changes between consecutive bars of one dock. For
            // example, top bars with rows 0, 0, 1 are added as bar, bar, break, bar, and rows 0
            // and 2 still give a single break.
            if (LastRow && *LastRow != P.Row)
                addToolBarBreak(Dock.Area);
            addToolBar(Dock.Area, P.Bar);
            LastRow = P.Row;
        }
    }
    for (const TPlacement& P : Placements)
        P.Bar->setVisible(P.Visible);
}
