/*
 * Decodes whole Yamaha system exclusive messages into sample key records, map bulk dumps and EX
 * maps, appending each result to its public list and every problem to Faults. Receive checks the
 * framing (F0, 43, a final F7, no byte of 0x80 or more inside) and dispatches on the third and
 * fourth bytes to one of three decoders, which use the nibble helpers above to rebuild bytes and
 * text. Parameter changes share state: a name change opens a new Samples record and later key
 * changes fill in the last one, so they must arrive after it.
 */
#include "tests/peers/yamaha/YamahaReceiver.h"

namespace {

quint8 At(const QByteArray& B, int I)
{
    return quint8(B[I]);
}

// Two nibble bytes, upper first; -1 when either is not a nibble.
int Nibbles(const QByteArray& B, int I)
{
    // The size check comes first, so a pair cut off at the end also gives -1 instead of reading
    // past the data. Example: bytes 03 0C give 3*16+12 = 60.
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
    // Model "0278" puts the entry list at 578 and every other model at 650; the sample count is
    // read 16 bytes before this offset.
    return Model == "0278" ? 578 : 650;
}

}  // namespace

void TYamahaReceiver::Receive(const QByteArray& M)
{
    if (M.size() < 5 || At(M, 0) != 0xF0 || At(M, M.size() - 1) != 0xF7 || At(M, 1) != 0x43) {
        Faults << QStringLiteral("not a Yamaha exclusive message: ") + M.left(8).toHex(' ');
        return;
    }
    // Only the bytes between F0 and F7 are scanned; the two framing bytes are the only ones
    // allowed at 0x80 or above.
    for (int I = 1; I < M.size() - 1; ++I) {
        if (At(M, I) >= 0x80) {
            Faults << QStringLiteral("status byte %1 inside a message at %2").arg(At(M, I), 0, 16).arg(I);
            return;
        }
    }
    // The upper nibble of byte 2 picks the kind and the lower nibble is the device number; an EX
    // dump needs byte 2 to be exactly 00.
    const quint8 Kind = At(M, 2) & 0xF0;
    if (Kind == 0x10 && At(M, 3) == 0x58)
        ParameterChange(M);
    else if (Kind == 0x00 && At(M, 3) == 0x7A)
        BulkDump(M);
    else if (At(M, 2) == 0x00 && At(M, 3) == 0x5B)
        ExDump(M);
    else
        Faults << QStringLiteral("unknown message ") + M.left(8).toHex(' ');
}

void TYamahaReceiver::ParameterChange(const QByteArray& M)
{
    const int Device = At(M, 2) & 0x0F;
    // A 23-byte change addressed 00 carries the 16-byte name in bytes 5..20 and starts a new
    // record with all keys at -1.
    if (At(M, 4) == 0x00 && M.size() == 23) {
        TYamahaSampleKeys Sample;
        Sample.Device = Device;
        Sample.Name = M.mid(5, 16);
        Samples << Sample;
        return;
    }
    // Key changes go to the last record only; with no name change before them, or with an address
    // not in the switch, they fall through to the fault. The value is the nibble pair in bytes 11
    // and 12, just before the F7 at 13.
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

void TYamahaReceiver::BulkDump(const QByteArray& M)
{
    // A larger count is only reported as a fault; its block is still read and added to the data.
    constexpr int MostCounted = 4095;
    TYamahaMapDump Map;
    Map.Device = At(M, 2) & 0x0F;
    QByteArray Data;
    int Pos = 4;
    const int End = int(M.size()) - 1;  // the F7
    while (Pos < End) {
        // Each block needs its two count bytes before the F7.
        if (Pos + 2 > End) {
            Faults << QStringLiteral("a byte count cut off by F7");
            return;
        }
        // The count is two 7-bit bytes, most significant first: 1F 7F gives 31*128+127 = 4095, the
        // largest allowed; 20 00 gives 4096 and a fault.
        const int ByteCount = At(M, Pos) * 128 + At(M, Pos + 1);
        if (ByteCount > MostCounted)
            Faults << QStringLiteral("a block of %1 counted bytes").arg(ByteCount);
        // The block's data and its checksum byte must both end before the F7, otherwise decoding
        // stops and no map is added.
        if (Pos + 2 + ByteCount + 1 > End) {
            Faults << QStringLiteral("byte count %1 runs past the message's end").arg(ByteCount);
            return;
        }
        const QByteArray Block = M.mid(Pos + 2, ByteCount);
        quint8 Check = 0;
        for (char B : Block)
            Check ^= quint8(B);
        // A wrong checksum is a fault, but the block is still kept.
        if (Check != At(M, Pos + 2 + ByteCount))
            Faults << QStringLiteral("checksum %1, expected %2").arg(At(M, Pos + 2 + ByteCount)).arg(Check);
        // Only the first block may begin with the header.
        if (Map.Blocks > 0 && Block.startsWith("LM  "))
            Faults << QStringLiteral("a header in block %1").arg(Map.Blocks + 1);
        Map.BlockCounts << ByteCount;
        ++Map.Blocks;
        Data += Block;
        // Skips the two count bytes, the data and the checksum byte.
        Pos += 2 + ByteCount + 1;
    }
    if (!Data.startsWith("LM  ")) {
        Faults << QStringLiteral("bulk dump without a header");
        return;
    }
    Map.Model = Data.mid(4, 4);
    if (Data.mid(8, 2) != "SB")
        Faults << QStringLiteral("not a sample bank dump");
    Map.MapName = Data.mid(10, 16);
    // The 16 name characters are repeated as 32 nibble bytes from offset 30 of the joined data.
    if (NibbleText(Data, 30, 16) != Map.MapName)
        Faults << QStringLiteral("map name in nibbles differs");
    const int Start = EntriesStart(Map.Model);
    Map.SampleCount = Nibbles(Data, Start - 16);
    // Entries are 40 bytes each; a trailing piece shorter than 40 is never read. When the first 32
    // bytes are all zero, the entry's name is recorded as empty. The code is the nibble pair at
    // bytes 37 and 38.
    for (int Entry = Start; Entry + 40 <= Data.size(); Entry += 40) {
        Map.EntryNames << (Data.mid(Entry, 32).count('\0') == 32 ? QByteArray() : NibbleText(Data, Entry, 16));
        Map.EntryCodes << Nibbles(Data, Entry + 37);
    }
    // Below 7 samples, including an unreadable count of -1, eight entries are still expected: 3
    // samples need Start + 320 bytes, 10 need Start + 400. A wrong size is only a fault, and the
    // map is still added.
    const int Entries = Map.SampleCount < 7 ? 8 : Map.SampleCount;
    if (Data.size() != Start + 40 * Entries)
        Faults << QStringLiteral("%1 bytes of entries for %2 samples").arg(Data.size() - Start).arg(Map.SampleCount);
    Maps << Map;
}

void TYamahaReceiver::ExDump(const QByteArray& M)
{
    // Every byte from the fifth one up to and including the checksum is summed, and the total must
    // be a multiple of 128.
    int Sum = 0;
    for (int I = 4; I < M.size() - 1; ++I)
        Sum += At(M, I);
    if (Sum % 128 != 0)
        Faults << QStringLiteral("EX checksum leaves %1").arg(Sum % 128);

    TYamahaExMap Map;
    // The name is joined from bytes 9..15 and 17..21, so byte 16 is skipped.
    Map.MapName = M.mid(9, 7) + M.mid(17, 5);
    Map.SampleCount = At(M, 25);
    // Unpack from byte 273: 7 bytes, then their top bits, while a whole group and its bits byte remain.
    const int Body = M.size() - 2;
    // The expected size is 278 bytes plus 132 per sample: for 2 samples, 278 + 264 = 542.
    const int Unpacked = 278 + 132 * Map.SampleCount;
    // The first 273 bytes are copied as they stand, without unpacking.
    QByteArray Plain = M.left(273);
    int Pos = 273;
    // Body leaves out the checksum and the F7. Unpacking stops once fewer than 8 bytes are still
    // needed, and whatever is left is copied raw at 163.
    while (Pos + 7 < Body && Unpacked - Plain.size() >= 8) {
        const quint8 Bits = At(M, Pos + 7);
        for (int I = 0; I < 7; ++I)
            Plain += char(At(M, Pos + I) | ((Bits >> I) & 1) << 7);
        Pos += 8;
    }
    Plain += M.mid(Pos, Body - Pos);
    // Unlike a bulk dump, a wrong size drops the whole EX map.
    if (Plain.size() != Unpacked) {
        Faults << QStringLiteral("EX dump unpacks to %1 bytes, expected %2").arg(Plain.size()).arg(Unpacked);
        return;
    }
    for (int E = 0; E < Map.SampleCount; ++E) {
        const int Entry = 278 + 132 * E;
        // The sample number is two bytes, high byte first.
        Map.Numbers << (At(Plain, Entry + 2) << 8 | At(Plain, Entry + 3));
        Map.Keys << At(Plain, Entry + 9);
    }
    ExMaps << Map;
}
