#include "tests/support/TallFont.h"

#include "tests/support/TestSupport.h"

#include <QFont>
#include <QFontDatabase>
#include <QtEndian>

namespace {

const char* const DejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Where the table Tag of the font File lies; an empty span when it has none.
QByteArray::iterator TableOf(QByteArray& File, const char* Tag, qsizetype& Length)
{
    Length = 0;
    if (File.size() < 12)
        return File.end();
    const int Count = qFromBigEndian<quint16>(File.constData() + 4);
    for (int I = 0; I < Count && 12 + 16 * (I + 1) <= File.size(); ++I) {
        const char* Record = File.constData() + 12 + 16 * I;
        const quint32 Offset = qFromBigEndian<quint32>(Record + 8);
        const quint32 Size = qFromBigEndian<quint32>(Record + 12);
        if (QByteArray(Record, 4) == Tag && Offset + quint64(Size) <= quint64(File.size())) {
            Length = Size;
            return File.begin() + Offset;
        }
    }
    return File.end();
}

// Multiplies the 16-bit fields at Fields of the table Tag by Factor.
void StretchFields(QByteArray& File, const char* Tag, std::initializer_list<int> Fields, double Factor)
{
    qsizetype Length = 0;
    const auto Table = TableOf(File, Tag, Length);
    for (const int Field : Fields) {
        if (Field + 2 > Length)
            continue;
        char* At = &*(Table + Field);
        qToBigEndian<qint16>(qint16(qFromBigEndian<qint16>(At) * Factor), At);
    }
}

// Replaces From by To (of the same length) in the table Tag, as single bytes and as UTF-16.
void Rename(QByteArray& File, const char* Tag, const QString& From, const QString& To)
{
    qsizetype Length = 0;
    const auto Table = TableOf(File, Tag, Length);
    if (Length == 0)
        return;
    QByteArray Names(&*Table, Length);
    Names.replace(From.toLatin1(), To.toLatin1());
    QByteArray From16(From.size() * 2, '\0');
    QByteArray To16(To.size() * 2, '\0');
    for (qsizetype I = 0; I < From.size(); ++I) {
        qToBigEndian<quint16>(From[I].unicode(), From16.data() + 2 * I);
        qToBigEndian<quint16>(To[I].unicode(), To16.data() + 2 * I);
    }
    Names.replace(From16, To16);
    std::copy(Names.cbegin(), Names.cend(), Table);
}

}  // namespace

QString TTallFont::Family()
{
    // As long as "DejaVu Sans", so that the font's name table keeps its layout.
    return QStringLiteral("DejaVu Tall");
}

TTallFont::TTallFont(const QStringList& Families, double Stretch)
    : FFamilies(Families)
{
    QByteArray File = ReadFileBytes(QString::fromLatin1(DejaVuSansFile));
    if (File.isEmpty())
        return;
    // hhea: ascender, descender; OS/2: typographic ascender and descender, Windows ascent and descent.
    StretchFields(File, "hhea", {4, 6}, Stretch);
    StretchFields(File, "OS/2", {68, 70, 74, 76}, Stretch);
    Rename(File, "name", QStringLiteral("DejaVu Sans"), Family());
    // The substitutes first: registering the font empties the font cache, so that families already
    // resolved are resolved again.
    for (const QString& Name : FFamilies)
        QFont::insertSubstitution(Name, Family());
    FId = QFontDatabase::addApplicationFontFromData(File);
}

TTallFont::~TTallFont()
{
    for (const QString& Name : FFamilies)
        QFont::removeSubstitutions(Name);
    if (FId >= 0)
        QFontDatabase::removeApplicationFont(FId);
}
