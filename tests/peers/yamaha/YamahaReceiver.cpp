#include "tests/peers/yamaha/YamahaReceiver.h"

namespace {

quint8 At(const QByteArray& B, int I)
{
    return quint8(B[I]);
}

// Two nibble bytes, upper first; -1 when either is not a nibble.
int Nibbles(const QByteArray& B, int I)
{
    if (I + 1 >= B.size() || At(B, I) > 15 || At(B, I + 1) > 15)
        return -1;
    return At(B, I) * 16 + At(B, I + 1);
}

QByteArray NibbleText(const QByteArray& B, int I, int Characters)
{
    QByteArray Text;
    for (int C = 0; C < Characters; ++C)
        Text += char(Nibbles(B, I + 2 * C));
    return Text;
}

// Entry list of a map dump's data: after the header and the common voice parameters.
int EntriesStart(const QByteArray& Model)
{
    return Model == "0278" ? 578 : 650;
}

}  // namespace

void TYamahaReceiver::Receive(const QByteArray& M)
{
    if (M.size() < 5 || At(M, 0) != 0xF0 || At(M, M.size() - 1) != 0xF7 || At(M, 1) != 0x43) {
        Faults << QStringLiteral("not a Yamaha exclusive message: ") + M.left(8).toHex(' ');
        return;
    }
    for (int I = 1; I < M.size() - 1; ++I) {
        if (At(M, I) >= 0x80) {
            Faults << QStringLiteral("status byte %1 inside a message at %2").arg(At(M, I), 0, 16).arg(I);
            return;
        }
    }
    const quint8 Kind = At(M, 2) & 0xF0;
    if (Kind == 0x10 && At(M, 3) == 0x58)
        ParameterChange(M);
    else if (Kind == 0x00 && At(M, 3) == 0x7A)
        BulkBlock(M);
    else if (At(M, 2) == 0x00 && At(M, 3) == 0x5B)
        ExDump(M);
    else
        Faults << QStringLiteral("unknown message ") + M.left(8).toHex(' ');
}

void TYamahaReceiver::ParameterChange(const QByteArray& M)
{
    const int Device = At(M, 2) & 0x0F;
    if (At(M, 4) == 0x00 && M.size() == 23) {
        TYamahaSampleKeys Sample;
        Sample.Device = Device;
        Sample.Name = M.mid(5, 16);
        Samples << Sample;
        return;
    }
    if (M.size() == 14 && At(M, 4) == 0x01 && At(M, 5) == 0x02 && !Samples.isEmpty()) {
        const int Value = Nibbles(M, 11);
        TYamahaSampleKeys& Sample = Samples.last();
        switch (At(M, 6)) {
        case 0x06:
            Sample.Root = Value;
            return;
        case 0x0A:
            Sample.High = Value;
            return;
        case 0x0B:
            Sample.Low = Value;
            return;
        }
    }
    Faults << QStringLiteral("unknown parameter change ") + M.toHex(' ');
}

void TYamahaReceiver::BulkBlock(const QByteArray& M)
{
    const int ByteCount = At(M, 4) * 128 + At(M, 5);
    const QByteArray Data = M.mid(6, M.size() - 8);
    if (ByteCount != Data.size())
        Faults << QStringLiteral("byte count %1 for %2 data bytes").arg(ByteCount).arg(Data.size());
    quint8 Check = 0;
    for (char B : Data)
        Check ^= quint8(B);
    if (Check != At(M, M.size() - 2))
        Faults << QStringLiteral("checksum %1, expected %2").arg(At(M, M.size() - 2)).arg(Check);

    const bool Header = Data.startsWith("LM  ");
    if (Header && FMapOpen)
        FinishMap();
    if (!Header && !FMapOpen) {
        Faults << QStringLiteral("bulk block without a header");
        return;
    }
    if (Header) {
        FMapOpen = true;
        FMapDevice = At(M, 2) & 0x0F;
        FMapBlocks = 0;
        FMapData.clear();
    }
    ++FMapBlocks;
    FMapData += Data;
    // The dump is whole once every entry arrived: one per sample, at least 8 below 7 samples.
    const int Start = EntriesStart(FMapData.mid(4, 4));
    const int Samples = Nibbles(FMapData, Start - 16);
    const int Entries = Samples < 7 ? 8 : Samples;
    if (Samples >= 0 && FMapData.size() >= Start + 40 * Entries)
        FinishMap();
}

void TYamahaReceiver::FinishMap()
{
    FMapOpen = false;
    TYamahaMapDump Map;
    Map.Device = FMapDevice;
    Map.Blocks = FMapBlocks;
    Map.Model = FMapData.mid(4, 4);
    if (FMapData.mid(8, 2) != "SB")
        Faults << QStringLiteral("not a sample bank dump");
    Map.MapName = FMapData.mid(10, 16);
    if (NibbleText(FMapData, 30, 16) != Map.MapName)
        Faults << QStringLiteral("map name in nibbles differs");
    const int Start = EntriesStart(Map.Model);
    Map.SampleCount = Nibbles(FMapData, Start - 16);
    for (int Pos = Start; Pos + 40 <= FMapData.size(); Pos += 40) {
        Map.EntryNames << (FMapData.mid(Pos, 32).count('\0') == 32 ? QByteArray() : NibbleText(FMapData, Pos, 16));
        Map.EntryCodes << Nibbles(FMapData, Pos + 37);
    }
    if ((FMapData.size() - Start) % 40 != 0)
        Faults << QStringLiteral("entries do not fill the dump");
    Maps << Map;
}

void TYamahaReceiver::ExDump(const QByteArray& M)
{
    int Sum = 0;
    for (int I = 4; I < M.size() - 1; ++I)
        Sum += At(M, I);
    if (Sum % 128 != 0)
        Faults << QStringLiteral("EX checksum leaves %1").arg(Sum % 128);

    TYamahaExMap Map;
    Map.MapName = M.mid(9, 7) + M.mid(17, 5);
    Map.SampleCount = At(M, 25);
    // Unpack from byte 273: 7 bytes, then their top bits, while a whole group and its bits byte remain.
    const int Body = M.size() - 2;
    const int Unpacked = 278 + 132 * Map.SampleCount;
    QByteArray Plain = M.left(273);
    int Pos = 273;
    while (Pos + 7 < Body && Unpacked - Plain.size() >= 8) {
        const quint8 Bits = At(M, Pos + 7);
        for (int I = 0; I < 7; ++I)
            Plain += char(At(M, Pos + I) | ((Bits >> I) & 1) << 7);
        Pos += 8;
    }
    Plain += M.mid(Pos, Body - Pos);
    if (Plain.size() != Unpacked) {
        Faults << QStringLiteral("EX dump unpacks to %1 bytes, expected %2").arg(Plain.size()).arg(Unpacked);
        return;
    }
    for (int E = 0; E < Map.SampleCount; ++E) {
        const int Entry = 278 + 132 * E;
        Map.Numbers << (At(Plain, Entry + 2) << 8 | At(Plain, Entry + 3));
        Map.Keys << At(Plain, Entry + 9);
    }
    ExMaps << Map;
}
