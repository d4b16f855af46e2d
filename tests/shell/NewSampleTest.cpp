// The "New Sample" dialog: the format it is given, what OK and Cancel hand back, and the rate box's
// check of what is typed. The user's part is played through the dialog runner.

#include "shell/HostDialogRunner.h"
#include "shell/NewSampleSource.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Installs a runner that checks the dialog as it comes up, plays the user's part and answers OK or
// Cancel; the previous runner comes back afterwards.
class ScriptedUser {
public:
    using TPart = std::function<bool(TNewSampleForm& Form)>;

    // Installs a runner for every host dialog and keeps the runner it replaces in FPrevious. Each
    // run counts itself, then treats the host as the New Sample form. Part's answer is handed back
    // as OK (true) or Cancel (false).
    explicit ScriptedUser(TPart Part)
        : FPrevious(SetHostDialogRunner([Part = std::move(Part), this](QDialog& Host) {
            // Counted before the cast, so an unexpected dialog still shows up in Runs.
            ++Runs;
            auto* Form = qobject_cast<TNewSampleForm*>(&Host);
            EXPECT_NE(Form, nullptr);
            // A host that is not the form fails the expectation above and answers Cancel without
            // calling Part.
            return Form && Part(*Form);
        }))
    {
    }
    // Puts the earlier runner back so that later tests do not reach this object's Part.
    ~ScriptedUser() { SetHostDialogRunner(std::move(FPrevious)); }
    // The installed runner captures this, so a copy would count its runs in the original, not in
    // itself.
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    int Runs = 0;

private:
    THostDialogRunner FPrevious;
};

// The user types Text into the rate box.
void TypeRate(TNewSampleForm& Form, const QString& Text)
{
    // Setting the text runs the rate box's check within this call. A refused text is replaced by
    // 44100 and its error box is shown before the call returns, as the typed-rate cases below rely
    // on.
    Form.RateCombo->lineEdit()->setText(Text);
}

}  // namespace

// A format handed to SetFormat, and the texts the rate and channel boxes should show afterwards.
struct TSetFormatCase {
    quint32 Rate;
    quint8 Channels;
    const char* RateText;
    const char* ChannelText;
};

// Gives each case a readable name in failure output, for example "32000 Hz, 1 channels".
void PrintTo(const TSetFormatCase& Case, std::ostream* Out)
{
    *Out << Case.Rate << " Hz, " << int(Case.Channels) << " channels";
}

class NewSampleSetFormat : public ::testing::TestWithParam<TSetFormatCase> {};

TEST_P(NewSampleSetFormat, SelectsTheRateItemOr44100AndTheChannelItem)
{
    const TSetFormatCase& Case = GetParam();
    TNewSampleForm Form(nullptr);
    Form.SetFormat(16, Case.Rate, Case.Channels);
    EXPECT_EQ(Form.RateCombo->currentText(), QString::fromLatin1(Case.RateText));
    EXPECT_EQ(Form.ChannelCombo->currentText(), QString::fromLatin1(Case.ChannelText));
}

// 32000 and 96000 are not among the rate items, so the rate box falls back to 44100, while the
// channel item follows the count given.
INSTANTIATE_TEST_SUITE_P(Formats, NewSampleSetFormat,
                         ::testing::Values(TSetFormatCase{11025, 1, "11025", "1"},
                                           TSetFormatCase{48000, 2, "48000", "2"},
                                           TSetFormatCase{32000, 1, "44100", "1"},
                                           TSetFormatCase{96000, 2, "44100", "2"}));

// The dialog opens on the format passed in: 16 bits, shown but disabled, 22050 Hz and mono. The
// user then types 96000 and picks the second channel item, "2".
TEST(NewSample, OkHandsBackTheRateTypedAndTheChannelsChosen)
{
    ScriptedUser User([](TNewSampleForm& Form) {
        EXPECT_EQ(Form.windowTitle(), QStringLiteral("New Sample"));
        EXPECT_EQ(Form.BitCombo->currentText(), QStringLiteral("16"));
        EXPECT_FALSE(Form.BitCombo->isEnabled());
        EXPECT_EQ(Form.RateCombo->currentText(), QStringLiteral("22050"));
        EXPECT_EQ(Form.ChannelCombo->currentText(), QStringLiteral("1"));
        TypeRate(Form, QStringLiteral("96000"));
        Form.ChannelCombo->setCurrentIndex(1);
        return true;
    });
    quint16 Bits = 16;
    quint32 Rate = 22050;
    quint8 Channels = 1;
    EXPECT_TRUE(ChooseNewSampleFormat(nullptr, Bits, Rate, Channels));
    EXPECT_EQ(User.Runs, 1);
    EXPECT_EQ(Bits, 16);
    EXPECT_EQ(Rate, 96000u);
    EXPECT_EQ(Channels, 2);
}

// The boxes are changed and then Cancel is answered, so the call returns false and every reference
// keeps its value.
TEST(NewSample, CancelLeavesTheFormatAsItWas)
{
    ScriptedUser User([](TNewSampleForm& Form) {
        Form.RateCombo->setCurrentIndex(0);
        Form.ChannelCombo->setCurrentIndex(1);
        return false;
    });
    quint16 Bits = 16;
    quint32 Rate = 44100;
    quint8 Channels = 1;
    EXPECT_FALSE(ChooseNewSampleFormat(nullptr, Bits, Rate, Channels));
    EXPECT_EQ(User.Runs, 1);
    EXPECT_EQ(Rate, 44100u);
    EXPECT_EQ(Channels, 1);
}

struct TTypedRateCase {
    const char* Typed;
    // Shown is compared with the box's text once the typed text has been checked.
    const char* Shown;  // the rate box's text afterwards
    bool Refused;       // "This sample rate is invalid!" came up
};

void PrintTo(const TTypedRateCase& Case, std::ostream* Out)
{
    *Out << '"' << Case.Typed << '"';
}

class NewSampleTypedRate : public ::testing::TestWithParam<TTypedRateCase> {};

TEST_P(NewSampleTypedRate, AWholeNumberIsKeptPlainAnythingElseIsRefused)
{
    const TTypedRateCase& Case = GetParam();
    TNewSampleForm Form(nullptr);
    // Starts from 22050 so that a refused text visibly turns into 44100.
    Form.SetFormat(16, 22050, 1);
    ScriptedMessages Boxes;
    // The error box is scripted only for texts that should be refused.
    if (Case.Refused)
        Boxes.Expect(QStringLiteral("This sample rate is invalid!"), plat::mtError, plat::mbOK, plat::mrOk);
    TypeRate(Form, QString::fromLatin1(Case.Typed));
    EXPECT_EQ(Form.RateCombo->currentText(), QString::fromLatin1(Case.Shown));
}

// "0048000" is kept as 48000, with its leading zeros dropped. Letters, an empty text and a minus
// sign are each refused.
INSTANTIATE_TEST_SUITE_P(Texts, NewSampleTypedRate,
                         ::testing::Values(TTypedRateCase{"32000", "32000", false},
                                           TTypedRateCase{"0048000", "48000", false},
                                           TTypedRateCase{"44a", "44100", true},
                                           TTypedRateCase{"", "44100", true},
                                           TTypedRateCase{"-8000", "44100", true}));

// OK with a rate outside 1,000..768,000 Hz is refused and the dialog comes up again with 44100; the
// limits themselves are taken.
TEST(NewSample, OkRefusesARateTheDocumentCannotHold)
{
    for (const char* Typed : {"0", "999", "768001"}) {
        SCOPED_TRACE(Typed);
        ScriptedMessages Boxes;
        Boxes.Expect(QStringLiteral("This sample rate is invalid!"), plat::mtError, plat::mbOK, plat::mrOk);
        quint16 Bits = 16;
        quint32 Rate = 22050;
        quint8 Channels = 1;
        // Only the first run types the rate. The second run accepts the 44100 the dialog came back
        // with, so the call still returns true.
        bool First = true;
        ScriptedUser Twice([&](TNewSampleForm& Form) {
            if (First)
                TypeRate(Form, QString::fromLatin1(Typed));
            First = false;
            return true;
        });
        EXPECT_TRUE(ChooseNewSampleFormat(nullptr, Bits, Rate, Channels));
        // Two runs: the refused OK and then the accepted one.
        EXPECT_EQ(Twice.Runs, 2);
        EXPECT_EQ(Rate, 44100u);
        Boxes.VerifyAllShown();
    }
    // The bounds themselves pass on the first OK.
    for (const char* Typed : {"1000", "768000"}) {
        SCOPED_TRACE(Typed);
        ScriptedUser User([Typed](TNewSampleForm& Form) {
            TypeRate(Form, QString::fromLatin1(Typed));
            return true;
        });
        quint16 Bits = 16;
        quint32 Rate = 44100;
        quint8 Channels = 1;
        EXPECT_TRUE(ChooseNewSampleFormat(nullptr, Bits, Rate, Channels));
        EXPECT_EQ(User.Runs, 1);
        // The expected rate is read from the same text, for example "768000" becomes 768000.
        EXPECT_EQ(Rate, quint32(QByteArray(Typed).toUInt()));
    }
}
