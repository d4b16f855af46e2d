/*
 * Builds and reads the byte records that store VST presets, and names the registry key that holds
 * them. Both sides check the count, so that a record built here reads back for an effect with the
 * same parameter count.
 */
#include "effects/VSTPresetRecord.h"

#include <QFileInfo>

#include <algorithm>

QString VSTPresetKey(const QString& PlugInPath)
{
    return QStringLiteral("Software\\Quorvel Software\\Ostrel\\VSTPresets\\") + QFileInfo(PlugInPath).fileName();
}

std::optional<QByteArray> BuildVSTPresetRecord(int ParamCount, const std::function<int(int Index)>& Value)
{
    if (ParamCount < 0 || ParamCount > VSTPresetMaxParams)
        return std::nullopt;
    QByteArray Record;
    Record.reserve(ParamCount + 1);
    // After the check above, ParamCount is at most 254, so the count byte holds it whole.
    Record.append(char(quint8(ParamCount)));
    for (int I = 0; I < ParamCount; ++I)
        Record.append(char(quint8(std::clamp(Value(I), 0, 255))));
    return Record;
}

std::optional<std::vector<quint8>> ParseVSTPresetRecord(const QByteArray& Record, int ParamCount)
{
    if (Record.isEmpty() || Record.size() > VSTPresetMaxBytes)
        return std::nullopt;
    const int Count = quint8(Record[0]);
    if (Count != ParamCount || Record.size() != Count + 1)
        return std::nullopt;
    std::vector<quint8> Values(Count);
    for (int I = 0; I < Count; ++I)
        Values[I] = quint8(Record[1 + I]);
    return Values;
}
