// The Edit menu's shortcuts act whenever their items would, whether or not the menu was ever opened.

#include "tests/shell/EditDocumentFixture.h"
#include "tests/shell/ShortcutKeys.h"

using namespace edittest;

namespace {

// Shortcuts must work with no menu ever opened, so these tests never open the Edit menu.
class EditShortcutsTest : public EditCommandTest {
public:
    void SetUp() override
    {
        EditCommandTest::SetUp();
        // The window is shown before each test, since the tests send their keys to it.
        MainForm->show();
    }

    // A loaded document as the load leaves it: its commands enabled, nothing selected.
    static void Loaded(qint32 Bytes)
    {
        // A mono, unlinked staircase: 40000 bytes are 20000 samples.
        LoadSound(1, false, Bytes);
        MainForm->EnableDocumentCommands();
        MainForm->SetupSelections(0, 0);
    }
};

}  // namespace

// Ctrl+A must enable Cut and Crop by itself, without the menu's opening refreshing them.
TEST_F(EditShortcutsTest, CtrlKeysActWithoutTheEditMenuEverOpening)
{
    Loaded(40000);
    const QByteArray Original = Sound();

    ASSERT_TRUE(CtrlKey(Qt::Key_A));
    EXPECT_EQ(std::make_pair(MainForm->SelStart, MainForm->SelEnd), std::make_pair(0, 40000));
    for (QAction* Item : {EditItem(&TCoolEditOstrelPopup::Cut1), EditItem(&TCoolEditOstrelPopup::CropRegion1)})
        EXPECT_TRUE(Item->isEnabled()) << Item->objectName().toStdString() << " after Select All";

    // The rows run in order, and each works on the sound the previous row left. Cutting 4000..8000
    // leaves 36000 bytes. Pasting at 4000 puts those 4000 bytes back, giving Original. Cropping
    // 2000..10000 then keeps the 8000 bytes in between.
    const struct {
        const char* Name;
        Qt::Key Key;
        qint32 From;
        qint32 To;
        QByteArray After;
    } Keys[] = {
        {"Ctrl+X cuts", Qt::Key_X, 4000, 8000, Original.left(4000) + Original.mid(8000)},
        {"Ctrl+V pastes what was cut", Qt::Key_V, 4000, 0, Original},
        {"Ctrl+T crops", Qt::Key_T, 2000, 10000, Original.mid(2000, 8000)},
    };
    for (const auto& Row : Keys) {
        SCOPED_TRACE(Row.Name);
        MainForm->SetupSelections(Row.From, Row.To);
        EXPECT_TRUE(CtrlKey(Row.Key));
        // The commands finish asynchronously, so the sound is compared only after the window is
        // idle.
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(Sound() == Row.After) << SampleDataLength << " bytes";
    }
}

TEST_F(EditShortcutsTest, KeysFollowTheItemsEnabling)
{
    Loaded(40000);
    // CtrlKey is false when the key did nothing. The clipboard was cleared in SetUp, and Loaded
    // left nothing selected.
    EXPECT_FALSE(CtrlKey(Qt::Key_V)) << "nothing on the clipboard";
    EXPECT_FALSE(CtrlKey(Qt::Key_X)) << "nothing selected";
    EXPECT_FALSE(EditItem(&TCoolEditOstrelPopup::mnuPasteAllKeep)->isEnabled());

    MainForm->SetupSelections(4000, 8000);
    ASSERT_TRUE(CtrlKey(Qt::Key_C));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(EditItem(&TCoolEditOstrelPopup::mnuPasteAllKeep)->isEnabled()) << "the copy filled the clipboard";

    // While Playing is set, Paste must refuse even though the clipboard holds sound.
    Playing = true;
    EXPECT_FALSE(CtrlKey(Qt::Key_V)) << "nothing pastes while sound plays";
    Playing = false;
    EXPECT_TRUE(CtrlKey(Qt::Key_V));
    ASSERT_TRUE(WaitIdle());
    // The selection 4000..8000 is still in place for this paste, and the length must stay 40000.
    EXPECT_EQ(SampleDataLength, 40000);
}
