// Delphi-compatible helpers: rounding, integer texts, colour texts, hints, Qt colours, the clock.

#include "platform/clock/Clock.h"
#include "platform/rtl/Rtl.h"
#include "platform/ui/Hints.h"
#include "platform/ui/QtColors.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

namespace {

// Tests for Delphi-compatible helpers: 64-bit and 32-bit rounding and truncation, integer parsing
// and formatting, colour names and hex texts, colour constants, Qt colour conversion, hint
// splitting, and sleeping against the millisecond clock. Table-driven tests loop over rows and use
// SCOPED_TRACE, so a failure names its row. Each round-trip test checks a conversion in both
// directions on the same row. The rounding test that changes the floating-point mode restores it
// before its checks, because that mode is shared state that later tests would see.
struct TRoundCase {
    double Value;
    qint64 Rounded;
    qint64 Truncated;
};

// Each row gives an input with its expected Round64 and Trunc64 results. Exact halves go to the
// even neighbour (0.5→0, 2.5→2, -2.5→-2), while 0.49999999 and 0.50000001 show that only an exact
// half counts as a tie; the last row checks a value above 32 bits.
const TRoundCase RoundCases[] = {
    {0.0, 0, 0},
    {0.5, 0, 0},
    {1.5, 2, 1},
    {2.5, 2, 2},
    {3.5, 4, 3},
    {-0.5, 0, 0},
    {-1.5, -2, -1},
    {-2.5, -2, -2},
    {0.49999999, 0, 0},
    {0.50000001, 1, 0},
    {2.4, 2, 2},
    {2.6, 3, 2},
    {-2.6, -3, -2},
    {32767.5, 32768, 32767},
    {-32768.5, -32768, -32768},
    {1000000000.5, 1000000000, 1000000000},
    {4294967296.5, 4294967296LL, 4294967296LL},
};

TEST(Rtl, RoundHalvesToEvenAndTruncGoesTowardsZero)
{
    for (const TRoundCase& Case : RoundCases) {
        SCOPED_TRACE(Case.Value);
        EXPECT_EQ(plat::Round64(Case.Value), Case.Rounded);
        EXPECT_EQ(plat::Trunc64(Case.Value), Case.Truncated);
    }
    // The 32-bit Round and Trunc follow the same tie and towards-zero rules as the 64-bit forms.
    EXPECT_EQ(plat::Round(-2.5), -2);
    EXPECT_EQ(plat::Trunc(-7.99), -7);
}

// Rounding must not follow the current floating-point mode: upward mode would turn 2.5 into 3, and
// downward mode would turn 3.5 into 3.
TEST(Rtl, RoundIgnoresTheFloatingPointRoundingMode)
{
    const int Saved = std::fegetround();
    std::fesetround(FE_UPWARD);
    const qint64 Up = plat::Round64(2.5);
    std::fesetround(FE_DOWNWARD);
    const qint64 Down = plat::Round64(3.5);
    // The mode is restored before the checks so that a failing expectation cannot leave later
    // tests running in a changed mode.
    std::fesetround(Saved);
    EXPECT_EQ(Up, 2);
    EXPECT_EQ(Down, 4);
}

// The 32-bit forms keep only the low 32 bits. 2147483648 is 0x80000000, which reads as INT_MIN.
// 4294967297.9 truncates to 0x100000001, which leaves 1.
TEST(Rtl, RoundToIntegerKeepsTheLow32BitsAsDelphiAssignmentDoes)
{
    EXPECT_EQ(plat::Round(2147483647.4), 2147483647);
    EXPECT_EQ(plat::Round(2147483648.0), -2147483647 - 1);
    EXPECT_EQ(plat::Trunc(4294967297.9), 1);
}

// NaN, infinity and anything outside qint64 throw. -2^63 is exactly qint64's minimum and is
// accepted, while +2^63 is one past the maximum and throws.
TEST(Rtl, RoundOfNonFiniteOrHugeValuesThrowsInvalidOp)
{
    EXPECT_THROW(plat::Round(std::numeric_limits<double>::quiet_NaN()), plat::EInvalidOp);
    EXPECT_THROW(plat::Round64(std::numeric_limits<double>::infinity()), plat::EInvalidOp);
    EXPECT_THROW(plat::Trunc64(-1e19), plat::EInvalidOp);
    EXPECT_THROW(plat::Round64(9223372036854775808.0), plat::EInvalidOp);
    EXPECT_EQ(plat::Trunc64(-9223372036854775808.0), std::numeric_limits<qint64>::min());
}

// Value is compared only when Valid is true.
struct TIntCase {
    const char* Text;
    bool Valid;
    int Value;
};

// Leading spaces are allowed, but a leading tab or a trailing space is not. Hex texts fill 32
// bits, so $FFFFFFFF gives -1 and $80000000 gives INT_MIN, while $100000000 overflows and is
// rejected.
const TIntCase IntCases[] = {
    {"0", true, 0},
    {"123", true, 123},
    {"-7", true, -7},
    {"+7", true, 7},
    {"   42", true, 42},
    {"007", true, 7},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, -2147483647 - 1},
    {"$FF", true, 255},
    {"$ff", true, 255},
    {"-$10", true, -16},
    {"0x1F", true, 31},
    {"0X1f", true, 31},
    {"$FFFFFFFF", true, -1},
    {"$80000000", true, -2147483647 - 1},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"$100000000", false, 0},
    {"", false, 0},
    {"   ", false, 0},
    {"-", false, 0},
    {"$", false, 0},
    {"0x", false, 0},
    {"12 ", false, 0},
    {"1.5", false, 0},
    {"abc", false, 0},
    {"$1G", false, 0},
    {"\t5", false, 0},
    {"true", false, 0},
};

TEST(Rtl, StrToIntAcceptsDelphiIntegerTexts)
{
    for (const TIntCase& Case : IntCases) {
        const QString Text = QString::fromLatin1(Case.Text);
        SCOPED_TRACE(Case.Text);
        int Value = 12345;
        EXPECT_EQ(plat::TryStrToInt(Text, Value), Case.Valid);
        // On invalid text StrToIntDef returns the given default, here -99, instead of throwing.
        EXPECT_EQ(plat::StrToIntDef(Text, -99), Case.Valid ? Case.Value : -99);
        if (Case.Valid) {
            EXPECT_EQ(Value, Case.Value);
            EXPECT_EQ(plat::StrToInt(Text), Case.Value);
        } else {
            EXPECT_THROW(plat::StrToInt(Text), plat::EConvertError);
        }
    }
}

// The EConvertError message quotes the rejected text, and what() returns the same text as
// Message().
TEST(Rtl, StrToIntFailureCarriesDelphisMessage)
{
    try {
        plat::StrToInt(QStringLiteral("abc"));
        // This line is reached only if StrToInt returned without throwing.
        FAIL() << "no exception";
    } catch (const plat::Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("'abc' is not a valid integer value"));
        EXPECT_STREQ(E.what(), "'abc' is not a valid integer value");
    }
}

// The IntToHex width is a minimum: 255 with width 1 still gives FF. -1 gives sixteen F digits, so
// negatives are formatted as 64-bit two's complement.
TEST(Rtl, IntegerTexts)
{
    EXPECT_EQ(plat::IntToStr(0), QStringLiteral("0"));
    EXPECT_EQ(plat::IntToStr(-480), QStringLiteral("-480"));
    EXPECT_EQ(plat::IntToStr(10000000000LL), QStringLiteral("10000000000"));
    EXPECT_EQ(plat::IntToHex(0x804000, 8), QStringLiteral("00804000"));
    EXPECT_EQ(plat::IntToHex(255, 1), QStringLiteral("FF"));
    EXPECT_EQ(plat::IntToHex(-1, 4), QStringLiteral("FFFFFFFFFFFFFFFF"));
}

// The row's colour must format to Text, and Text must parse back to the same colour.
struct TColorCase {
    plat::TColor Color;
    const char* Text;
};

// Includes the display colours of the settings.
const TColorCase ColorCases[] = {
    {plat::clBlack, "clBlack"},
    {plat::clMaroon, "clMaroon"},
    {plat::clRed, "clRed"},
    {plat::clWhite, "clWhite"},
    {0x808080, "clGray"},
    {plat::clLtGray, "clSilver"},
    {plat::clDkGray, "clGray"},
    {plat::clMoneyGreen, "clMoneyGreen"},
    {plat::clSkyBlue, "clSkyBlue"},
    {plat::clCream, "clCream"},
    {plat::clMedGray, "clMedGray"},
    {plat::clNone, "clNone"},
    {plat::clDefault, "clDefault"},
    {plat::clBtnFace, "clBtnFace"},
    {plat::clWindow, "clWindow"},
    {plat::clWindowText, "clWindowText"},
    {plat::clHighlight, "clHighlight"},
    {plat::clInfoBk, "clInfoBk"},
    {0x804000, "$00804000"},
    {0x0080FF, "$000080FF"},
    {0xC08000, "$00C08000"},
    {0xA04000, "$00A04000"},
    {0x000001, "$00000001"},
    {plat::MakeColor(0x80000020u), "$80000020"},
    {plat::MakeColor(0xFFFFFFFFu), "$FFFFFFFF"},
};

// Colours without a name format as $ plus eight hex digits, high byte included. clDkGray and
// 0x808080 both format as clGray, and clLtGray formats as clSilver, so each shares its value with
// that name.
TEST(Rtl, ColorToStringGivesTheNameElseEightHexDigits)
{
    for (const TColorCase& Case : ColorCases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(plat::ColorToString(Case.Color), QString::fromLatin1(Case.Text));
        EXPECT_EQ(plat::StringToColor(QString::fromLatin1(Case.Text)), Case.Color);
    }
}

// System colours have the top bit set, with an index in the low byte. RGB puts red in the low
// byte, so RGB(FF,80,00) gives 0x0080FF.
TEST(Rtl, ColorConstantsHaveDelphisValues)
{
    EXPECT_EQ(static_cast<quint32>(plat::clBtnFace), 0x8000000Fu);
    EXPECT_EQ(static_cast<quint32>(plat::clWindow), 0x80000005u);
    EXPECT_EQ(static_cast<quint32>(plat::clWindowText), 0x80000008u);
    EXPECT_EQ(static_cast<quint32>(plat::clHighlight), 0x8000000Du);
    EXPECT_EQ(static_cast<quint32>(plat::clInfoBk), 0x80000018u);
    EXPECT_EQ(plat::clNavy, 0x800000);
    EXPECT_EQ(plat::clBlue, 0xFF0000);
    EXPECT_EQ(plat::clTeal, 0x808000);
    EXPECT_EQ(plat::clNone, 0x1FFFFFFF);
    EXPECT_EQ(plat::clDefault, 0x20000000);
    EXPECT_EQ(plat::RGB(0xFF, 0x80, 0x00), 0x0080FF);
    EXPECT_EQ(plat::ColorNames().size(), 47);
}

// Names match without regard to case. A $ hex text may have fewer than eight digits. Decimal
// 8404992 equals 0x804000. Empty text and text with trailing spaces throw.
TEST(Rtl, StringToColorReadsNamesWithoutCaseHexAndDecimal)
{
    EXPECT_EQ(plat::StringToColor(QStringLiteral("CLBLACK")), plat::clBlack);
    EXPECT_EQ(plat::StringToColor(QStringLiteral("clbtnface")), plat::clBtnFace);
    EXPECT_EQ(plat::StringToColor(QStringLiteral("$804000")), 0x804000);
    EXPECT_EQ(plat::StringToColor(QStringLiteral("8404992")), 0x804000);
    EXPECT_EQ(plat::StringToColor(QStringLiteral("$8000000F")), plat::clBtnFace);
    EXPECT_THROW(plat::StringToColor(QStringLiteral("clNotAColour")), plat::EConvertError);
    EXPECT_THROW(plat::StringToColor(QString()), plat::EConvertError);
    EXPECT_THROW(plat::StringToColor(QStringLiteral("$00804000 ")), plat::EConvertError);
}

// Each listed name must format back to itself, so no two names in ColorNames can share a value.
TEST(Rtl, EveryColourNameRoundTrips)
{
    for (const QString& Name : plat::ColorNames()) {
        plat::TColor Color = 0;
        ASSERT_TRUE(plat::IdentToColor(Name, Color)) << Name.toStdString();
        EXPECT_EQ(plat::ColorToString(Color), Name);
    }
}

// Plain colours swap byte order into Qt's RGB. System colours read the application palette
// (clBtnFace→Button, clWindow→Base). clNone becomes fully transparent and clDefault an invalid
// QColor. FromQColor reverses the byte order: 12,34,56 gives 0x563412.
TEST(Rtl, ToQColorMapsComponentsAndSystemColours)
{
    EXPECT_EQ(plat::ToQColor(0x0080FF), QColor(0xFF, 0x80, 0x00));
    EXPECT_EQ(plat::ToQColor(plat::clNavy), QColor(0, 0, 0x80));
    const QPalette Palette = QGuiApplication::palette();
    EXPECT_EQ(plat::ToQColor(plat::clBtnFace), Palette.color(QPalette::Button));
    EXPECT_EQ(plat::ToQColor(plat::clWindow), Palette.color(QPalette::Base));
    EXPECT_EQ(plat::ToQColor(plat::clHighlight), Palette.color(QPalette::Highlight));
    EXPECT_EQ(plat::ToQColor(plat::clNone).alpha(), 0);
    EXPECT_FALSE(plat::ToQColor(plat::clDefault).isValid());
    EXPECT_EQ(plat::FromQColor(QColor(0x12, 0x34, 0x56)), 0x563412);
}

// Text before the first bar is the short hint and text after it is the long hint, later bars
// included. Without a bar, both hints are the whole text.
TEST(Rtl, HintsSplitAtTheFirstBar)
{
    const struct {
        const char* Hint;
        const char* Short;
        const char* Long;
    } Cases[] = {
        {"Open|Open a sound file", "Open", "Open a sound file"},
        {"Plain", "Plain", "Plain"},
        {"a|b|c", "a", "b|c"},
        {"|Long only", "", "Long only"},
        {"Short only|", "Short only", ""},
        {"", "", ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Hint);
        EXPECT_EQ(plat::GetShortHint(QString::fromLatin1(Case.Hint)), QString::fromLatin1(Case.Short));
        EXPECT_EQ(plat::GetLongHint(QString::fromLatin1(Case.Hint)), QString::fromLatin1(Case.Long));
    }
}

TEST(Clock, SleepWaitsOnTheMillisecondClock)
{
    const quint32 Start = plat::timeGetTime();
    plat::Sleep(30);
    // The unsigned subtraction still gives the right difference if the 32-bit millisecond counter
    // wraps between the two reads.
    const quint32 Elapsed = plat::timeGetTime() - Start;
    EXPECT_GE(Elapsed, 30u);
    // The 2000 ms upper bound only catches a Sleep that waits far too long; it leaves room for
    // scheduler delays.
    EXPECT_LT(Elapsed, 2000u);
    // Sleep(0) must return.
    plat::Sleep(0);
}

}  // namespace
