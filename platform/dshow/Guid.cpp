/*
 * Converts GUIDs to and from their 38-character braced text, and derives SHA-1 name-based GUIDs.
 * GuidToString builds the text that StringFromGUID2 copies out as UTF-16. StringToGuid parses that
 * text back for CLSIDFromString. Data1, Data2 and Data3 are read and written most significant byte
 * first, and NameBasedGuid feeds the name space to the hash in that same byte order.
 */
#include "platform/dshow/Guid.h"

#include <QCryptographicHash>

#include <cctype>

namespace plat {

QString GuidToString(REFGUID Guid)
{
    QString Text = QStringLiteral("{%1-%2-%3-")
                       .arg(Guid.Data1, 8, 16, QLatin1Char('0'))
                       .arg(Guid.Data2, 4, 16, QLatin1Char('0'))
                       .arg(Guid.Data3, 4, 16, QLatin1Char('0'));
    // The first two Data4 bytes form the fourth group and the other six form the fifth, so a dash
    // goes in before byte 2.
    for (int I = 0; I < 8; ++I) {
        if (I == 2)
            Text += QLatin1Char('-');
        Text += QStringLiteral("%1").arg(Guid.Data4[I], 2, 16, QLatin1Char('0'));
    }
    Text += QLatin1Char('}');
    return Text.toUpper();
}

int StringFromGUID2(REFGUID Guid, LPOLESTR Buffer, int Size)
{
    const QString Text = GuidToString(Guid);
    // Size counts UTF-16 units including the terminating zero, so the 38 characters need at least
    // 39 units; a smaller buffer is left untouched.
    if (!Buffer || Size < Text.size() + 1)
        return 0;
    for (int I = 0; I < Text.size(); ++I)
        Buffer[I] = Text[I].unicode();
    Buffer[Text.size()] = 0;
    return int(Text.size()) + 1;
}

bool StringToGuid(const QString& Text, GUID& Guid)
{
    // Cleared first, so every false return leaves GUID_NULL.
    Guid = GUID_NULL;
    if (Text.size() != 38 || Text[0] != QLatin1Char('{') || Text[37] != QLatin1Char('}'))
        return false;
    QByteArray Hex;
    for (int I = 1; I < 37; ++I) {
        const QChar C = Text[I];
        // These are the positions of the four dashes; the other 32 characters between the braces
        // must be hex digits, which give 16 bytes.
        if (I == 9 || I == 14 || I == 19 || I == 24) {
            if (C != QLatin1Char('-'))
                return false;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(C.toLatin1())) || C.unicode() > 0x7F)
            return false;
        Hex += C.toLatin1();
    }
    const QByteArray Bytes = QByteArray::fromHex(Hex);
    if (Bytes.size() != 16)
        return false;
    auto Byte = [&](int I) { return std::uint32_t(std::uint8_t(Bytes[I])); };
    Guid.Data1 = (Byte(0) << 24) | (Byte(1) << 16) | (Byte(2) << 8) | Byte(3);
    Guid.Data2 = std::uint16_t((Byte(4) << 8) | Byte(5));
    Guid.Data3 = std::uint16_t((Byte(6) << 8) | Byte(7));
    for (int I = 0; I < 8; ++I)
        Guid.Data4[I] = std::uint8_t(Byte(8 + I));
    return true;
}

HRESULT CLSIDFromString(LPCOLESTR Text, CLSID* Guid)
{
    if (!Guid)
        return E_POINTER;
    *Guid = GUID_NULL;
    // Guid was already cleared, so a null Text also leaves GUID_NULL.
    if (!Text)
        return E_INVALIDARG;
    return StringToGuid(QString::fromUtf16(Text), *Guid) ? S_OK : E_INVALIDARG;
}

GUID NameBasedGuid(REFGUID Space, const QByteArray& Name)
{
    QByteArray Input;
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Input += char(Space.Data1 >> Shift);
    Input += char(Space.Data2 >> 8);
    Input += char(Space.Data2);
    Input += char(Space.Data3 >> 8);
    Input += char(Space.Data3);
    Input += QByteArray(reinterpret_cast<const char*>(Space.Data4), 8);
    Input += Name;
    const QByteArray Hash = QCryptographicHash::hash(Input, QCryptographicHash::Sha1);
    auto Byte = [&](int I) { return std::uint32_t(std::uint8_t(Hash[I])); };
    GUID Guid;
    Guid.Data1 = (Byte(0) << 24) | (Byte(1) << 16) | (Byte(2) << 8) | Byte(3);
    Guid.Data2 = std::uint16_t((Byte(4) << 8) | Byte(5));
    // Keeps 12 hash bits and sets the top nibble to 5, the version; Data4[0] below keeps its low
    // six bits and gets binary 10 in its top two bits, the RFC 4122 variant.
    Guid.Data3 = std::uint16_t((((Byte(6) << 8) | Byte(7)) & 0x0FFF) | 0x5000);
    for (int I = 0; I < 8; ++I)
        Guid.Data4[I] = std::uint8_t(Byte(8 + I));
    Guid.Data4[0] = std::uint8_t((Guid.Data4[0] & 0x3F) | 0x80);
    return Guid;
}

}  // namespace plat
