/*
 * Turns a TYamahaMapJob into MIDI traffic. WriteYamahaKeymap counts the samples, asks Refusal
 * whether sending is allowed, picks WriteASeries or WriteEx by sampler type, and then reports the
 * result and ends the map. Both writers send through WithOpenPort, which opens the output port,
 * runs the sending body and closes the port again, turning a thrown std::exception into the
 * transfer error text. The byte strings come from YamahaKeymapMessages, and each sample's keys
 * come from KeymapKeys.
 */
#include "sampler/YamahaKeymapWriter.h"

#include "platform/midi/MidiOutput.h"
#include "sampler/KeymapRule.h"
#include "sampler/StatusPanel.h"
#include "sampler/YamahaKeymapMessages.h"

#include <exception>

const QString KeymapTransferErrorText =
    QStringLiteral("An error occurred when transferring keymap information!\r\nTry closing other midi programs...");
const QString KeymapNotesErrorText = QStringLiteral("WARNING! -  Samples exceed available notes");
const QString KeymapDeviceIdErrorText =
    QStringLiteral("Keymap not sent: the system-exclusive device id must be 1 to 15.");
const QString MappingSamplesText = QStringLiteral("Mapping samples...");

namespace {

constexpr int MaxExSamples = 127;
// An A3000 dump goes out in pieces of this many bytes rather than as one PutLong.
constexpr int A3000PieceBytes = 16;

bool IsASeries(quint8 Type)
{
    return Type == 2 || Type == 6 || Type == 7;
}

TYamahaMapModel ModelOf(quint8 Type)
{
    // Every type other than 6 and 7 becomes an A3000, type 2 included.
    return Type == 6 ? TYamahaMapModel::A4000 : Type == 7 ? TYamahaMapModel::A5000 : TYamahaMapModel::A3000;
}

void Send(TMidiOutput& Output, const QByteArray& Message)
{
    Output.PutLong(Message.constData(), quint16(Message.size()));
}

// Opens the port, runs Body, closes the port on every path. Empty on success, else the error text
// (Body's own, or the transfer error when a send raised).
QString WithOpenPort(TMidiOutput* Output, int Device, const std::function<QString(TMidiOutput&)>& Body)
{
    // A null output or a failed Open returns before Body runs, so Close only ever follows a
    // successful Open.
    if (!Output)
        return KeymapTransferErrorText;
    Output->SetDeviceID(Device);
    if (!Output->Open())
        return KeymapTransferErrorText;
    QString Error;
    try {
        Error = Body(*Output);
    } catch (const std::exception&) {
        Error = KeymapTransferErrorText;
    }
    Output->Close();
    return Error;
}

int SampleCount(const TYamahaMapJob& Job)
{
    // In a batch, the number of names sent is used; otherwise the map's own count.
    return Job.Batch ? int(Job.SentNames.size()) : int(Job.Map.Count);
}

// Why the map may not be sent at all; empty when it may.
QString Refusal(const TYamahaMapJob& Job, const TYamahaMapLinks& Links, int Count)
{
    // Abort is checked first, so an aborted map reports the abort even when the later checks would
    // also fail.
    if (Links.Aborted && Links.Aborted->load())
        return OperationAbortedText;
    // The device id is checked for A-series maps only; the EX message does not carry DeviceId.
    if (IsASeries(Job.SamplerType) && (Job.DeviceId < 1 || Job.DeviceId > 15))
        return KeymapDeviceIdErrorText;
    if (Job.SamplerType == 3 && Count > MaxExSamples)
        return KeymapNotesErrorText;
    // Every type that reaches this point also runs KeymapInRange, EX included.
    if (!KeymapInRange(Count, Job.Map.BaseNote, Job.Map.NoteStep, Job.Map.WhiteKeysOnly))
        return KeymapNotesErrorText;
    return {};
}

QString WriteASeries(const TYamahaMapJob& Job, const TYamahaMapLinks& Links, int Count)
{
    return WithOpenPort(Links.Output, Job.OutputDevice, [&](TMidiOutput& Output) {
        if (Links.Panel)
            Links.Panel->SetText(MappingSamplesText);
        QList<QByteArray> NamesUsed;
        for (int K = 1; K <= Count; ++K) {
            // Checked before each sample. Returning here leaves the parameter changes already sent
            // and skips the dump; WithOpenPort still closes the port.
            if (Links.Aborted && Links.Aborted->load())
                return OperationAbortedText;
            // Outside a batch, base name "Piano" and K = 7 give "Piano007". In a batch, SentNames
            // are taken in order.
            const QString Name = Job.Batch ? Job.SentNames[K - 1]
                                           : Job.Map.SampleBaseName + QString::number(K).rightJustified(3, '0');
            const QByteArray Name16 = YamahaName16(MatchCollectedName(Name, Job.CollectedNames));
            // NamesUsed keeps the matched names in key order for the dump.
            NamesUsed << Name16;
            const TKeymapKeys Keys = KeymapKeys(K, Job.Map.BaseNote, Job.Map.NoteStep, Job.Map.WhiteKeysOnly);
            for (const QByteArray& Message :
                 YamahaSampleParameterChanges(Job.DeviceId, Name16, quint8(Keys.Root), quint8(Keys.High),
                                              quint8(Keys.Low)))
                Send(Output, Message);
        }
        const TYamahaMapModel Model = ModelOf(Job.SamplerType);
        const QByteArray Dump = YamahaMapBulkDump(Model, Job.DeviceId, Job.Map.MapName, NamesUsed);
        if (Model != TYamahaMapModel::A3000) {
            Send(Output, Dump);
        } else {
            // A 100-byte dump goes out as six 16-byte slices and one of 4 bytes. Only the first
            // slice begins with F0 and only the last ends with F7.
            for (qsizetype Pos = 0; Pos < Dump.size(); Pos += A3000PieceBytes)
                Send(Output, Dump.mid(Pos, A3000PieceBytes));
        }
        return QString();
    });
}

QString WriteEx(const TYamahaMapJob& Job, const TYamahaMapLinks& Links, int Count)
{
    QList<quint8> Keys;
    // The EX dump takes only each sample's root key.
    for (int K = 1; K <= Count; ++K)
        Keys << quint8(KeymapKeys(K, Job.Map.BaseNote, Job.Map.NoteStep, Job.Map.WhiteKeysOnly).Root);
    // The message is built before the port opens, so the port is held for the single send only.
    const QByteArray Message = YamahaExMapBulk(Job.Map.MapName, quint16(Job.Map.FirstNumber), Keys);
    return WithOpenPort(Links.Output, Job.OutputDevice, [&](TMidiOutput& Output) {
        Send(Output, Message);
        return QString();
    });
}

}  // namespace

QString MatchCollectedName(const QString& Name, const QStringList& Collected)
{
    const QString Wanted = Name.trimmed();
    // The exact pass runs from the end, so the last of several equal names wins. The collected
    // name is returned untrimmed: for "Pad001", "Pad001  " is returned as it stands.
    for (qsizetype I = Collected.size() - 1; I >= 0; --I) {
        if (Collected[I].trimmed() == Wanted)
            return Collected[I];
    }
    // This pass is skipped when the trimmed name is empty, since every string contains the empty
    // string.
    for (qsizetype I = Collected.size() - 1; I >= 0 && !Wanted.isEmpty(); --I) {
        if (Collected[I].contains(Wanted))
            return Collected[I];
    }
    return Name;
}

bool WriteYamahaKeymap(const TYamahaMapJob& Job, const TYamahaMapLinks& Links)
{
    const bool ASeries = IsASeries(Job.SamplerType);
    const int Count = SampleCount(Job);
    QString Error;
    // Any other sampler type leaves Error empty: nothing is sent and the result is true.
    if (ASeries || Job.SamplerType == 3) {
        Error = Refusal(Job, Links, Count);
        // A count of 0 passes with no port opened and counts as success.
        if (Error.isEmpty() && Count > 0)
            Error = ASeries ? WriteASeries(Job, Links, Count) : WriteEx(Job, Links, Count);
    }

    // Fail runs before the end steps below, so the failure is recorded before the map ends.
    if (!Error.isEmpty() && Links.Fail)
        Links.Fail(Error);
    // Only A-series maps touch the event and the panel. In a batch the event is not signalled
    // here.
    if (ASeries) {
        if (!Job.Batch && Links.Event)
            Links.Event->SetEvent();
        if (Links.Panel)
            Links.Panel->SetText(InactiveText);
    }
    // In a batch, Done is called on every path, for every sampler type, refusals included.
    if (Job.Batch)
        Job.Map.Done();
    return Error.isEmpty();
}
