#pragma once
// Delphi-compatible run-time helpers: the exception root, rounding and integer texts.
// Pure functions; callable from any thread.

#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace plat {

// Root of every exception class of the system (EDllInitError, EWavParserError, ERegistryException,
// ...). Carries nothing but its message; what() gives the message in UTF-8.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& Message);
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// A text that does not convert (StrToInt, StringToColor).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A floating-point value that has no integer result (Round or Trunc of NaN, infinity, or beyond
// 64 bits), as Delphi raises it.
class EInvalidOp : public Exception {
public:
    using Exception::Exception;
};

// Message of the exception being handled: call only inside a catch block. plat::Exception gives its
// Message, std::exception its what(), anything else "Unknown exception".
QString CurrentExceptionMessage();

// Nearest integer, halves to even (Round(0.5) = 0, Round(1.5) = 2, Round(-2.5) = -2), independent of
// the floating-point rounding mode. Throws EInvalidOp for NaN, infinity and results beyond 64 bits.
qint64 Round64(double Value);
// Round64 assigned to a 32-bit Integer as Delphi does it: the low 32 bits of the 64-bit result.
int Round(double Value);

// Towards zero; same failures as Round64 / Round.
qint64 Trunc64(double Value);
int Trunc(double Value);

// Decimal text, "-" for negatives, no grouping.
QString IntToStr(qint64 Value);
// Upper-case hexadecimal, at least Digits digits (negative values as their 64-bit two's complement).
QString IntToHex(qint64 Value, int Digits);

// Delphi's StrToInt: optional leading blanks, an optional sign, then decimal digits, or "$", "0x" or
// "0X" followed by hexadecimal digits; nothing may follow. Decimal must fit a 32-bit Integer;
// hexadecimal may use all 32 bits ("$FFFFFFFF" is -1). Throws EConvertError
// ("'abc' is not a valid integer value").
int StrToInt(const QString& Text);
bool TryStrToInt(const QString& Text, int& Value);
int StrToIntDef(const QString& Text, int Default);

}  // namespace plat
