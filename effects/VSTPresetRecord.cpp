#include "effects/VSTPresetRecord.h"

#include <QFileInfo>

#include <algorithm>

QString VSTPresetKey(const QString& PlugInPath)
{
    return QStringLiteral("Software\\Quorvel Software\\Ostrel\\VSTPresets\\") + QFileInfo(PlugInPath).fileName();
}

QByteArray BuildVSTPresetRecord(int ParamCount, const std::function<int(int Index)>& Value)
{
    const int Stored = std::clamp(ParamCount, 0, VSTPresetMaxParams);
    QByteArray Record;
    Record.reserve(Stored + 1);
    Record.append(char(quint8(ParamCount & 0xFF)));
    for (int I = 0; I < Stored; ++I)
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
