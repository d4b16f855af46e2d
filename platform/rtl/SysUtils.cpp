/*
 * Implements the run-time helpers: an exception that keeps its message as a QString, rounding and
 * truncation that throw EInvalidOp when the result does not fit 64 bits, and integer parsing and
 * formatting. StrToInt and StrToIntDef both parse through TryStrToInt and differ only in how they
 * report failure.
 */
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <exception>

namespace plat {

namespace {

// Doubles in [-2^63, 2^63) convert to qint64 without overflow.
constexpr double TwoPow63 = 9223372036854775808.0;

void CheckIntegral(double Value, double Result)
{
    // NaN, infinities and results outside [-2^63, 2^63), such as 1e19, throw. NaN is caught by
    // testing Value, since its comparisons with the bounds are all false.
    if (!std::isfinite(Value) || Result < -TwoPow63 || Result >= TwoPow63)
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
}

QString NotAnInteger(const QString& Text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(Text);
}

int HexDigit(QChar C)
{
    const char16_t U = C.unicode();
    if (U >= u'0' && U <= u'9')
        return U - u'0';
    if (U >= u'a' && U <= u'f')
        return U - u'a' + 10;
    if (U >= u'A' && U <= u'F')
        return U - u'A' + 10;
    return -1;
}

}  // namespace

Exception::Exception(const QString& Message)
    : std::runtime_error(Message.toStdString())
    , FMessage(Message)
{
}

QString CurrentExceptionMessage()
{
    // Rethrows the exception being handled, so this must be called inside a catch block. Exception
    // is caught before std::exception, which it derives from, so its QString message is returned.
    try {
        throw;
    } catch (const Exception& E) {
        return E.Message();
    } catch (const std::exception& E) {
        return QString::fromUtf8(E.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

qint64 Round64(double Value)
{
    double Result = std::floor(Value);
    const double Fraction = Value - Result;
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, fmod -1) gives
    // -2.
    if (Fraction > 0.5 || (Fraction == 0.5 && std::fmod(Result, 2.0) != 0.0))
        Result += 1.0;
    CheckIntegral(Value, Result);
    return static_cast<qint64>(Result);
}

int Round(double Value)
{
    return static_cast<int>(static_cast<quint32>(Round64(Value)));
}

qint64 Trunc64(double Value)
{
    const double Result = std::trunc(Value);
    CheckIntegral(Value, Result);
    return static_cast<qint64>(Result);
}

int Trunc(double Value)
{
    return static_cast<int>(static_cast<quint32>(Trunc64(Value)));
}

QString IntToStr(qint64 Value)
{
    return QString::number(Value);
}

QString IntToHex(qint64 Value, int Digits)
{
    // Digits is a minimum width. The value is formatted in its unsigned 64-bit form, so a negative
    // value gives sixteen digits.
    return QStringLiteral("%1").arg(static_cast<quint64>(Value), Digits, 16, QLatin1Char('0')).toUpper();
}

bool TryStrToInt(const QString& Text, int& Value)
{
    qsizetype I = 0;
    const qsizetype N = Text.size();
    // Only leading spaces are skipped; a trailing space is not a digit and makes the text invalid.
    while (I < N && Text[I] == QLatin1Char(' '))
        ++I;
    bool Negative = false;
    if (I < N && (Text[I] == QLatin1Char('-') || Text[I] == QLatin1Char('+'))) {
        Negative = Text[I] == QLatin1Char('-');
        ++I;
    }
    int Base = 10;
    if (I < N && Text[I] == QLatin1Char('$')) {
        Base = 16;
        ++I;
    } else if (I + 1 < N && Text[I] == QLatin1Char('0')
               && (Text[I + 1] == QLatin1Char('x') || Text[I + 1] == QLatin1Char('X'))) {
        Base = 16;
        I += 2;
    }
    // An empty text, or a sign or prefix with no digits after it, is rejected.
    if (I == N)
        return false;
    // Magnitude limit: 2^31 for decimal (so that -2147483648 fits), 2^32 - 1 for hexadecimal.
    const quint64 Limit = Base == 10 ? (Negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
    quint64 Magnitude = 0;
    for (; I < N; ++I) {
        const int D = HexDigit(Text[I]);
        if (D < 0 || D >= Base)
            return false;
        Magnitude = Magnitude * Base + D;
        // Checking after each digit keeps Magnitude far below quint64 overflow. "$FFFFFFFF" passes
        // and gives -1, and "-2147483648" gives the bits 0x80000000.
        if (Magnitude > Limit)
            return false;
    }
    const quint32 Bits = static_cast<quint32>(Magnitude);
    Value = static_cast<int>(Negative ? 0u - Bits : Bits);
    return true;
}

int StrToInt(const QString& Text)
{
    int Value = 0;
    if (!TryStrToInt(Text, Value))
        throw EConvertError(NotAnInteger(Text));
    return Value;
}

int StrToIntDef(const QString& Text, int Default)
{
    int Value = 0;
    return TryStrToInt(Text, Value) ? Value : Default;
}

}  // namespace plat
