/*
 * Builds the system-exclusive byte strings for Yamaha keymaps; nothing here sends or keeps state.
 * Text is reduced to ASCII and to fixed widths, and values go out as nibble pairs, one hex digit
 * per byte, so large values still fit in 7-bit data bytes. YamahaMapBulkDump puts a header, the
 * nibble-packed map values and one 40-byte entry per name into one run of counted bytes, then cuts
 * that run into checksummed blocks inside a single message. YamahaExMapBulk instead appends a
 * fixed template and one entry per key. It then strips the top bits of each 7-byte group from
 * ExPackStart on and closes the message with a seven-bit checksum.
 */
#include "sampler/YamahaKeymapMessages.h"


namespace {

// Block counts go out as two 7-bit bytes, so 4095 is the largest count that fits: 4095 / 128 = 31
// and 4095 % 128 = 127.
constexpr int BlockLimit = 4095;        // counted bytes of one block, at most: "less than 4096"
// One map entry is 32 nibble bytes of a 16-byte name, five fixed bytes, the code's nibble pair and
// a zero: 32 + 5 + 2 + 1 = 40. Each padding entry is this size too.
constexpr int EntryBytes = 40;
// The code of the first entry; each following entry adds 3 to it.
constexpr int FirstEntryCode = 114;
// The bytes of the EX message before this offset go out unpacked.
constexpr int ExPackStart = 273;

char AsciiByte(QChar C)
{
    // Works per UTF-16 unit, so each unit outside 0..0x7F, a surrogate half included, becomes
    // exactly one blank.
    return C.unicode() < 0x80 ? char(C.unicode()) : ' ';
}

// Each byte becomes its high and low nibble, so the output is twice the input's length.
QByteArray NibblesOf(const QByteArray& Bytes)
{
    QByteArray Out;
    for (char C : Bytes)
        Out += YamahaNibblePair(quint8(C));
    return Out;
}

// A value above 0xFF gives more than two digit bytes, so it adds more than two bytes.
QByteArray NibblesOf(std::initializer_list<quint32> Values)
{
    QByteArray Out;
    for (quint32 V : Values)
        Out += YamahaNibblePair(V);
    return Out;
}

// The 140 values of the map header, sent as nibble pairs.
QByteArray MapValues()
{
    QByteArray V;
    const auto Put = [&](std::initializer_list<int> Values) {
        for (int X : Values)
            V += char(X);
    };
    const auto Zeros = [&](int N) { V += QByteArray(N, '\0'); };
    Put({0, 0, 0, 0, 2, 0, 60, 60, 172, 68, 172, 68, 0, 0, 21, 191, 21, 191, 127, 0, 48, 0, 35, 40});
    Zeros(34);
    Put({127, 4, 0, 127});
    Zeros(6);
    Put({63, 0, 100, 0, 0, 0, 127, 0, 0, 127, 127, 127, 0, 0, 26, 64, 10, 0, 127, 127, 127});
    Zeros(8);
    Put({127, 127, 127});
    Zeros(7);
    Put({12, 127, 127, 126, 8, 127, 127, 0, 0, 0, 0, 1, 39, 0, 1, 0, 0, 0, 1, 127, 0, 127, 0, 193, 224, 30, 58,
         32, 0, 62, 32, 225, 198});
    // Q_ASSERT checks only in debug builds. The runs above add up to 24 + 34 + 4 + 6 + 21 + 8 + 3
    // + 7 + 33 = 140. Values such as 172 go out as nibble pairs, so they still end up below 0x80.
    Q_ASSERT(V.size() == 140);
    return V;
}

// A block of a bulk dump: its byte count (two 7-bit bytes, high first), the counted bytes, and their
// exclusive-or checksum.
QByteArray Block(const QByteArray& Counted)
{
    QByteArray Out;
    // Counted holds at most BlockLimit bytes, so both count bytes stay below 0x80: a count of 300
    // gives 02 2C.
    Out += char(Counted.size() / 128);
    Out += char(Counted.size() % 128);
    Out += Counted;
    // The checksum covers only the counted bytes, not the two count bytes. Since every counted
    // byte is below 0x80, the checksum is too.
    quint8 Check = 0;
    for (char C : Counted)
        Check ^= quint8(C);
    return Out + char(Check);
}

const char* ModelDigits(TYamahaMapModel Model)
{
    switch (Model) {
    case TYamahaMapModel::A3000:
        return "0278";
    case TYamahaMapModel::A4000:
        return "0474";
    case TYamahaMapModel::A5000:
        return "0475";
    }
    // Reached only for a value outside the three enumerators; it falls back to the A3000 digits.
    return "0278";
}

// Bytes 22 to 277 of the EX bulk dump; byte 3 is replaced by the number of samples.
const QByteArray ExTemplate = QByteArray::fromHex(
    "0A 74 00 00 40 40 00 00 01 04 00 09 0D 2D 00 1F"
    "08 47 00 00 00 00 00 02 56 00 00 65 00 40 03 0E"
    "00 08 00 00 6F 00 4A 00 68 00 00 1C 40 2E 42 00"
    "06 01 00 08 40 2A 16 18 40 2E 00 46 44 43 1C 25"
    "00 00 00 00 00 00 00 00 01 40 00 47 00 00 00 00"
    "00 2C 00 00 2F 00 07 00 01 00 00 03 00 3B 00 72"
    "02 2D 50 00 39 00 32 00 0A 00 00 13 00 19 00 40"
    "00 00 00 40 00 00 00 01 46 2C 08 18 24 14 40 48"
    "4B 40 00 2C 40 40 40 40 14 20 00 5A 28 0C 1C 00"
    "00 00 08 00 01 00 00 04 00 00 00 00 00 00 08 00"
    "03 02 40 00 04 00 08 00 10 00 00 20 00 40 4C 42"
    "4A 2A 00 38 5C 60 56 49 42 28 00 5F 40 40 40 40"
    "32 4D 00 4C 3F 44 01 02 4B 16 00 0A 42 2F 7F 7F"
    "7F 7F 78 07 04 57 47 57 10 60 5C 63 00 40 07 07"
    "00 00 05 00 00 42 3E 1D 40 00 00 6F 68 02 40 6F"
    "00 40 00 67 00 40 40 02 51 6C 00 00 00 00 7F 5A");

// Bytes 16 to 131 of an EX entry (before packing).
const QByteArray ExEntryTail = QByteArray::fromHex(
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 80 80 80 80 80 80 7F 00 00 00 00 00"
    "00 00 07 77 07 FF 00 00 00 3F 00 3B 00 1E"
    "FF 40 00 00 00 00 00 00 00 00 00 5E 70 07"
    "77 04 FF 80 80 80 80 80 00 3C 00 00 00 00"
    "00 77 77 78 FF FF 00 00 00 00 00 00 00 00"
    "40 77 0E 50 30 FF 00 14 00 00 00 00 00 00"
    "00 40 77 0E 50 08 00 00 00 00 00 00 00 00"
    "00 00 00 00");

}  // namespace

QByteArray YamahaNibblePair(quint32 Value)
{
    QByteArray Out;
    // The value's hex text is padded to at least two digits, and each digit is then parsed back to
    // its value: 224 gives "e0", which becomes 0E 00, and 5 gives "05", which becomes 00 05.
    const QByteArray Hex = QByteArray::number(Value, 16).rightJustified(2, '0');
    for (char Digit : Hex)
        Out += char(QByteArray(1, Digit).toInt(nullptr, 16));
    return Out;
}

QByteArray YamahaName16(const QString& Name)
{
    QByteArray Out;
    // The name is cut first, then converted and padded, so "Bass" becomes "Bass" followed by 12
    // blanks.
    for (QChar C : Name.left(16))
        Out += AsciiByte(C);
    return Out.leftJustified(16, ' ');
}

QList<QByteArray> YamahaSampleParameterChanges(quint8 DeviceId, const QByteArray& Name16, quint8 RootKey,
                                               quint8 HighKey, quint8 LowKey)
{
    // The device id goes into the low nibble of 0x10: id 3 gives 0x13.
    const char Device = char(0x10 + DeviceId);
    // Each key change is F0 43 1n 58 01 02, the parameter, four zeros, the key's nibble pair and
    // F7, 14 bytes in all. Root key 60 ends in 03 0C F7.
    const auto KeyChange = [&](quint8 Parameter, quint8 Key) {
        return QByteArray::fromHex("f043") + Device + QByteArray::fromHex("580102") + char(Parameter) +
               QByteArray(4, '\0') + YamahaNibblePair(Key) + char(0xF7);
    };
    // The name message carries Name16 unchanged, followed by 10 F7. The list order is name, root,
    // high, low.
    return {QByteArray::fromHex("f043") + Device + QByteArray::fromHex("5800") + Name16 +
                QByteArray::fromHex("10f7"),
            KeyChange(0x06, RootKey), KeyChange(0x0A, HighKey), KeyChange(0x0B, LowKey)};
}

QByteArray YamahaMapBulkDump(TYamahaMapModel Model, quint8 DeviceId, const QString& MapName,
                             const QList<QByteArray>& Names16)
{
    // The A3000 dump uses shorter zero runs and leaves out the extra nibble runs of the A4000 and
    // A5000.
    const bool A3000 = Model == TYamahaMapModel::A3000;
    const QByteArray MapName16 = YamahaName16(MapName);

    // The counted bytes of the whole dump: the header, the map, the entries.
    QByteArray Data = QByteArray("LM  ") + ModelDigits(Model) + "SB";
    // The header is 4 + 4 + 2 = 10 bytes. The map name then follows twice: as it is, and below as
    // 32 nibble bytes.
    Data += MapName16;
    Data += QByteArray::fromHex("01010601");
    Data += NibblesOf(MapName16);
    Data += QByteArray(92, '\0');
    Data += NibblesOf({74, 4, 1, 32, 71, 5, 1, 32, 73, 11, 1, 224, 72, 12, 1, 224});
    if (A3000) {
        Data += QByteArray(48, '\0');
    } else {
        Data += QByteArray(8, '\0');
        Data += NibblesOf({62, 32, 225, 198});
        Data += QByteArray(16, '\0');
        Data += NibblesOf({74, 4, 1, 32, 71, 5, 1, 32});
    }
    Data += NibblesOf(MapValues());
    Data += QByteArray(A3000 ? 48 : 120, '\0');
    // This counts only the real names, so padding entries are not included: 3 names give 00 03.
    Data += YamahaNibblePair(quint32(Names16.size()));
    Data += QByteArray(14, '\0');

    // Codes run 114, 117, 120 and so on. A code above 255 drops by 255: 255 + 3 = 258 becomes 3.
    int Code = FirstEntryCode;
    for (const QByteArray& Name : Names16) {
        Data += NibblesOf(Name) + QByteArray::fromHex("0009010703") + YamahaNibblePair(quint32(Code)) + '\0';
        Code += 3;
        if (Code > 255)
            Code -= 255;
    }
    // For 0 to 6 names, entries of zeros are added until there are 8 in all: 3 names get 5 × 40 =
    // 200 zero bytes. With 7 or more names, nothing is added.
    if (Names16.size() < 7)
        Data += QByteArray(EntryBytes * (8 - int(Names16.size())), '\0');

    // One message: the blocks follow each other, F7 only after the last.
    QByteArray Message = QByteArray::fromHex("f043") + char(DeviceId) + char(0x7A);
    // 5000 counted bytes become a block of 4095 and a block of 905, each with its own count and
    // checksum.
    for (qsizetype At = 0; At < Data.size(); At += BlockLimit)
        Message += Block(Data.mid(At, BlockLimit));
    return Message + char(0xF7);
}

quint8 YamahaExChecksum(quint32 Sum)
{
    // For a sum of 0x85: 0x85 % 0x80 = 5 and 0x80 - 5 = 0x7B. A multiple of 0x80 gives 0, not
    // 0x80, because of the outer modulo.
    return quint8((0x80 - Sum % 0x80) % 0x80);
}

QByteArray YamahaExMapBulk(const QString& MapName, quint16 FirstNumber, const QList<quint8>& Keys)
{
    QByteArray Message = QByteArray::fromHex("f043005b0210400000");
    QByteArray Name;
    for (QChar C : MapName.left(12))
        Name += AsciiByte(C);
    Name = Name.leftJustified(12, ' ');
    // The 12-character name is split into 7 characters, a zero and 5 characters, 13 bytes in all,
    // so the template starts at byte 9 + 13 = 22.
    Message += Name.left(7) + '\0' + Name.mid(7);
    QByteArray Template = ExTemplate;
    // Byte 3 of the template holds the key count. The 1..127 precondition keeps it a 7-bit byte.
    Template[3] = char(Keys.size());
    Message += Template;
    // Each entry is 16 bytes with the number high byte first, followed by the 116-byte tail: 132
    // bytes. Number and tail bytes may exceed 0x7F; the packing below moves those top bits out.
    quint16 Number = FirstNumber;
    for (quint8 Key : Keys) {
        Message += QByteArray::fromHex("237f") + char(Number >> 8) + char(Number & 0xFF) +
                   QByteArray::fromHex("4040404000") + char(Key) + QByteArray::fromHex("0000017f0000") + ExEntryTail;
        ++Number;
    }

    // From ExPackStart on, groups of 7 lose their top bits into a byte after the group; the first
    // group always, each further one while at least 8 bytes remain from its start.
    QByteArray Packed = Message.left(ExPackStart);
    int Pos = ExPackStart;
    // With 20 bytes from ExPackStart on, the group at 273 is always packed. From 280, 13 bytes
    // remain (at least 8), so that group is packed too. From 287 only 6 remain, so the loop stops.
    // A message ending before 280 yields a first group shorter than 7.
    for (bool First = true; Pos < Message.size() && (First || Message.size() - Pos >= 8); First = false) {
        const QByteArray Group = Message.mid(Pos, 7);
        quint8 TopBits = 0;
        for (int I = 0; I < Group.size(); ++I) {
            const quint8 B = quint8(Group[I]);
            if (B > 0x7F)
                TopBits |= quint8(1u << I);
            Packed += char(B & 0x7F);
        }
        Packed += char(TopBits);
        Pos += 7;
    }
    // The remainder, fewer than 8 bytes, is copied without packing.
    Packed += Message.mid(Pos);

    quint32 Sum = 0;
    // The sum skips the four leading bytes F0 43 00 5B. Sum % 256 is then reduced to seven bits by
    // YamahaExChecksum.
    for (int I = 4; I < Packed.size(); ++I)
        Sum += quint8(Packed[I]);
    return Packed + char(YamahaExChecksum(Sum % 256)) + char(0xF7);
}
