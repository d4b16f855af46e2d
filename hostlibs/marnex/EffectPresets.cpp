/*
 * Handles two kinds of presets for the current effect. Internal presets are names the effect
 * offers through IInternalPresets: ReadInternalPresets copies them at setup, the getters read that
 * copy, and SetInternalPreset asks the effect to select one. Stored presets are the effect's
 * IPersistStream state, kept under a per-class key in the current user's registry. SavePersistData
 * writes that state inline or as a file path, and LoadPersistData reads either form back into the
 * effect.
 */
#include "hostlibs/marnex/EffectPresets.h"

#include "platform/dshow/HGlobalStream.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

using namespace plat;

namespace {

// States below this size go into the registry itself.
constexpr std::size_t LargeStateBytes = 255;
// A preset file larger than this is not a state any effect wrote.
constexpr qint64 MaxStateFileBytes = 16 * 1024 * 1024;

QString PresetKey(const TModuleState& State)
{
    // The class text names the registry key and goes into each file name, so presets of different
    // effects are kept apart.
    return QStringLiteral("\\Software\\DirectShow\\Presets\\") + QString::fromLatin1(State.ClassIdText.data());
}

}  // namespace

QString PresetFileName(const QString& Folder, const QString& ClassIdText, const QString& PresetName)
{
    const QByteArray Utf8 = PresetName.toUtf8();
    QByteArray Escaped;
    for (char C : Utf8) {
        const auto Byte = static_cast<unsigned char>(C);
        // Example: the name a/b% becomes a%2Fb%25, and with folder presets and class text X the
        // file is presets/CVX-a%2Fb%25.DXP. Bytes from 0x80 up pass through, so multi-byte UTF-8
        // characters survive.
        if (Byte == '%' || Byte == '/' || Byte == '\\' || Byte < 0x20 || Byte == 0x7F)
            Escaped += QByteArray("%") + QByteArray::number(Byte, 16).rightJustified(2, '0').toUpper();
        else
            Escaped += C;
    }
    const QString Safe = QString::fromUtf8(Escaped);
    QString Prefix = Folder;
    // An empty folder adds no separator, so the name is relative to the current directory.
    if (!Prefix.isEmpty() && !Prefix.endsWith(QLatin1Char('/')))
        Prefix += QLatin1Char('/');
    return Prefix + QStringLiteral("CV") + ClassIdText + QLatin1Char('-') + Safe + QStringLiteral(".DXP");
}

void ReadInternalPresets(TModuleState& State)
{
    // Reset first so an effect without the interface reports zero presets; a negative count is
    // also treated as none.
    State.InternalPresetCount = 0;
    State.InternalPresetNames.clear();
    ComPtr<IInternalPresets> Presets;
    if (FAILED(State.Effect->QueryInterface(IID_IInternalPresets, Presets.ReceiveVoid())) || !Presets)
        return;
    LONG Count = 0;
    if (FAILED(Presets->GetCount(&Count)) || Count < 0)
        return;
    for (LONG I = 0; I < Count; ++I) {
        std::array<MarnexChar, 256> Name{};
        // The buffer starts zeroed and its last unit is forced to zero, so even an overlong name
        // from GetName ends terminated.
        Presets->GetName(I, Name.data(), LONG(Name.size()));
        Name.back() = 0;
        State.InternalPresetNames.push_back(Name);
    }
    // Set after the loop so the count equals the number of stored names.
    State.InternalPresetCount = Count;
}

void ForgetInternalPresets(TModuleState& State)
{
    State.InternalPresetNames.clear();
    State.InternalPresetCount = 0;
}

extern "C" int32_t GetNumInternalPresets(void)
{
    return Module().InternalPresetCount;
}

extern "C" const MarnexChar* GetInternalPresetName(uint16_t Preset)
{
    const TModuleState& State = Module();
    return Preset < State.InternalPresetNames.size() ? State.InternalPresetNames[Preset].data() : EmptyText();
}

extern "C" int32_t SetInternalPreset(uint16_t Preset)
{
    return Guarded<int32_t>(-1, [Preset]() -> int32_t {
        TModuleState& State = Module();
        if (Preset >= State.InternalPresetCount || !State.Effect)
            return -1;
        ComPtr<IInternalPresets> Presets;
        if (FAILED(State.Effect->QueryInterface(IID_IInternalPresets, Presets.ReceiveVoid())) || !Presets)
            return -1;
        Presets->Select(Preset);
        return 0;
    });
}

extern "C" int32_t SetPath(const char* Folder)
{
    return Guarded<int32_t>(0, [Folder] {
        // The text is copied, so the caller's buffer need not outlive the call.
        Module().PresetFolder = Folder ? Folder : "";
        return 0;
    });
}

extern "C" const char* GetCLSID(void)
{
    return Module().ClassIdText.data();
}

extern "C" int32_t Repaint(void)
{
    return 0;
}

extern "C" int32_t SavePersistData(const char* Name)
{
    return Guarded<int32_t>(E_UNEXPECTED, [Name]() -> int32_t {
        TModuleState& State = Module();
        if (!Name)
            return E_POINTER;
        if (!State.Effect)
            return E_UNEXPECTED;
        const QString PresetName = QString::fromUtf8(Name);
        const QString FileName = PresetFileName(QString::fromUtf8(State.PresetFolder.c_str()),
                                                QString::fromLatin1(State.ClassIdText.data()), PresetName);
        TRegistry Registry(HKEY_CURRENT_USER);
        // The key is opened for writing before the state is saved, so a registry that refuses it
        // costs no work.
        if (!Registry.OpenKey(PresetKey(State), true))
            return E_ACCESSDENIED;

        ComPtr<IStream> Stream;
        // A null handle makes the stream allocate its own memory, and the stream frees that memory
        // when released.
        HRESULT Hr = CreateStreamOnHGlobal(nullptr, 1, Stream.Receive());
        if (FAILED(Hr))
            return Hr;
        {
            ComPtr<IPersistStream> Persist;
            Hr = State.Effect->QueryInterface(IID_IPersistStream, Persist.ReceiveVoid());
            if (FAILED(Hr))
                return Hr;
            Hr = Persist->Save(Stream.Get(), 0);
            if (FAILED(Hr))
                return Hr;
        }
        HGLOBAL Block = nullptr;
        Hr = GetHGlobalFromStream(Stream.Get(), &Block);
        if (FAILED(Hr))
            return Hr;
        const std::size_t Size = GlobalSize(Block);
        const auto* Bytes = static_cast<const char*>(GlobalLock(Block));
        struct TUnlock {
            HGLOBAL Block;
            ~TUnlock() { GlobalUnlock(Block); }
        } Unlock{Block};

        try {
            // Example: a state of 254 bytes is stored as a binary value. One of 255 bytes or more
            // goes to a file, and the value holds the file's absolute path, which stays valid
            // after a later SetPath.
            if (Size < LargeStateBytes) {
                Registry.WriteBinaryData(PresetName, Bytes, int(Size));
                return S_OK;
            }
            QDir().mkpath(QFileInfo(FileName).absolutePath());
            // QSaveFile writes a temporary file and renames it only on commit, so a failed write
            // keeps any earlier preset file intact.
            QSaveFile File(FileName);
            if (!File.open(QIODevice::WriteOnly) || File.write(Bytes, qint64(Size)) != qint64(Size) || !File.commit())
                return STG_E_WRITEFAULT;
            Registry.WriteString(PresetName, QFileInfo(FileName).absoluteFilePath());
            return S_OK;
        } catch (const ERegistryException&) {
            return STG_E_WRITEFAULT;
        }
    });
}

extern "C" int32_t LoadPersistData(const char* Name)
{
    return Guarded<int32_t>(E_UNEXPECTED, [Name]() -> int32_t {
        TModuleState& State = Module();
        if (!Name)
            return E_POINTER;
        if (!State.Effect)
            return E_UNEXPECTED;
        const QString PresetName = QString::fromUtf8(Name);
        TRegistry Registry(HKEY_CURRENT_USER);
        if (!Registry.OpenKeyReadOnly(PresetKey(State)))
            return HResultFromWin32(ERROR_FILE_NOT_FOUND);
        // The value's type decides the source: REG_SZ is the path of a state file, and REG_BINARY
        // is the state itself.
        const RegValueType Type = Registry.GetValueType(PresetName);
        if (Type == REG_NONE)
            return HResultFromWin32(ERROR_FILE_NOT_FOUND);
        if (Type != REG_SZ && Type != REG_BINARY)
            return DISP_E_TYPEMISMATCH;

        QByteArray Bytes;
        if (Type == REG_SZ) {
            QFile File(Registry.ReadString(PresetName));
            if (!File.open(QIODevice::ReadOnly))
                return STG_E_FILENOTFOUND;
            // Checked before readAll, so an oversized file is refused without being loaded.
            if (File.size() > MaxStateFileBytes)
                return STG_E_READFAULT;
            Bytes = File.readAll();
            if (Bytes.size() != File.size())
                return STG_E_READFAULT;
        } else {
            Bytes = Registry.ReadBinaryData(PresetName);
        }

        HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::size_t(Bytes.size()));
        if (!Block)
            return E_OUTOFMEMORY;
        if (!Bytes.isEmpty())
            std::memcpy(GlobalLock(Block), Bytes.constData(), std::size_t(Bytes.size()));
        GlobalUnlock(Block);
        ComPtr<IStream> Stream;
        // With the second argument true the stream owns the block, so the block is freed here only
        // when creation fails.
        HRESULT Hr = CreateStreamOnHGlobal(Block, 1, Stream.Receive());
        if (FAILED(Hr)) {
            GlobalFree(Block);
            return Hr;
        }
        // Sets the stream's size to the state's length, and the seek position is still at the
        // start for Load.
        Stream->SetSize(std::uint64_t(Bytes.size()));
        ComPtr<IPersistStream> Persist;
        Hr = State.Effect->QueryInterface(IID_IPersistStream, Persist.ReceiveVoid());
        if (FAILED(Hr))
            return Hr;
        return Persist->Load(Stream.Get());
    });
}
