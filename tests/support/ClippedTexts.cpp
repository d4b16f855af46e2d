/*
 * Finds texts that the widgets of a window cannot show in full, text widgets that overlap one
 * another, and menus that split into columns or outgrow the screen, and returns each finding as
 * one line of text. ClippedTexts walks the visible widgets of one window. CheckWidget hands each
 * widget to the check for its kind, which measures the text with the widget's font metrics and
 * compares it with the room the style gives, cut down by what the parents leave in sight.
 * CheckOverlaps compares each text widget with its later siblings. MenusPastScreen and
 * ReachableItemCount look at a menu's actions instead.
 */
#include "tests/support/ClippedTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>

// The helpers have a namespace of their own: unity builds put several test files in one unit.
namespace cliptext {
namespace {

// The text as drawn: a mnemonic "&" is not shown, "&&" shows one "&".
QString WithoutMnemonic(const QString& Text)
{
    QString Shown;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        // Each "&" with a character after it is dropped and that character kept, so "&Save &&
        // Exit" becomes "Save & Exit"; a "&" at the very end stays.
        if (Text[I] == QLatin1Char('&') && I + 1 < Text.size())
            ++I;
        Shown += Text[I];
    }
    return Shown;
}

// Text less the blanks at its end, which show nothing.
QString TrimmedEnd(QString Text)
{
    // An all-blank text becomes empty, which the checks treat as nothing to show.
    while (!Text.isEmpty() && Text.back().isSpace())
        Text.chop(1);
    return Text;
}

// Width of the widest line of Text.
int TextWidth(const QFontMetrics& Metrics, const QString& Text)
{
    int Widest = 0;
    for (const QString& Line : Text.split(QLatin1Char('\n')))
        Widest = std::max(Widest, Metrics.horizontalAdvance(Line));
    return Widest;
}

int TextHeight(const QFontMetrics& Metrics, const QString& Text)
{
    // One line's height plus one line spacing for each further line: a text with two line breaks
    // needs height() + 2 × lineSpacing().
    return Metrics.height() + int(Text.count(QLatin1Char('\n'))) * Metrics.lineSpacing();
}

// Where a widget sits, for the report: its window's class, then the names or classes down to it.
QString Where(const QWidget& Widget)
{
    QStringList Path;
    for (const QWidget* W = &Widget; W != nullptr; W = W->parentWidget()) {
        const QString Name = W->objectName();
        // Unnamed widgets and Qt's internal "qt_" children are shown by class name instead.
        Path.prepend(Name.isEmpty() || Name.startsWith(QLatin1String("qt_")) ? QString::fromLatin1(W->metaObject()->className())
                                                                               : Name);
        // Stops at the window, so the path names no widget outside it.
        if (W->isWindow())
            break;
    }
    return Path.join(QStringLiteral(" > "));
}

void Report(QStringList& Found, const QWidget& Widget, const QString& Text, int Needed, int Has, const char* What = "px")
{
    // Produces a line of the form path: "text" needs N px, has M; What lets a height finding read
    // "px high".
    Found << QStringLiteral("%1: \"%2\" needs %3 %4, has %5").arg(Where(Widget), Text).arg(Needed).arg(QLatin1String(What)).arg(Has);
}

// The part of Widget its parents leave in sight, in its own coordinates. A scroll area's view is not a
// limit: what lies beyond it is reached by scrolling.
QRect ShownPart(const QWidget& Widget)
{
    QRect Shown = Widget.rect();
    QPoint Offset;  // Widget's origin in the coordinates of Child's parent
    // Walks up to the window, adding up positions in Offset so each parent's rect can be moved
    // into Widget's coordinates. A widget 60 wide at x 10 in a parent 50 wide keeps a shown width
    // of 40.
    for (const QWidget* Child = &Widget; !Child->isWindow() && Child->parentWidget() != nullptr; Child = Child->parentWidget()) {
        const QWidget* Parent = Child->parentWidget();
        Offset += Child->pos();
        const auto* Area = qobject_cast<const QAbstractScrollArea*>(Parent->parentWidget());
        // The viewport's children scroll, so neither the viewport nor anything above it limits
        // them.
        if (Area != nullptr && Area->viewport() == Parent)
            break;
        Shown &= Parent->rect().translated(-Offset);
    }
    return Shown;
}

void CheckFits(QStringList& Found, const QWidget& Widget, const QString& Text, const QSize& Needed, QRect Room)
{
    // Width is checked first and height only when the width fits, so one text gives at most one
    // finding.
    Room &= ShownPart(Widget);
    if (Needed.width() > Room.width())
        Report(Found, Widget, Text, Needed.width(), Room.width());
    else if (Needed.height() > Room.height())
        Report(Found, Widget, Text, Needed.height(), Room.height(), "px high");
}

void CheckLabel(QStringList& Found, const QLabel& Label)
{
    // A label that shows a pixmap shows no text.
    if (Label.text().isEmpty() || !Label.pixmap().isNull())
        return;
    QString Text = TrimmedEnd(Label.text());
    const bool Rich = Label.textFormat() == Qt::RichText
                      || (Label.textFormat() == Qt::AutoText && Qt::mightBeRichText(Text));
    // Rich text is measured as the plain text it renders, with the tags left out.
    if (Rich) {
        QTextDocument Document;
        Document.setHtml(Text);
        Text = TrimmedEnd(Document.toPlainText());
    } else if (Label.buddy() != nullptr) {
        Text = WithoutMnemonic(Text);
    }
    QRect Room = Label.contentsRect().adjusted(Label.margin(), Label.margin(), -Label.margin(), -Label.margin());
    const QFontMetrics Metrics = Label.fontMetrics();
    int Indent = Label.indent();
    // A negative indent takes the default: half the width of "x" when the label has a frame, none
    // otherwise.
    if (Indent < 0)
        Indent = Label.frameWidth() > 0 ? Metrics.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    Room.setWidth(Room.width() - Indent);
    if (Label.wordWrap()) {
        int LongestWord = 0;
        for (const QString& Word : Text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            LongestWord = std::max(LongestWord, Metrics.horizontalAdvance(Word));
        // A wrapped label breaks only between words, so the longest word must fit across. Its
        // needed height is what heightForWidth gives at the label's width, checked against the
        // label's whole height.
        CheckFits(Found, Label, Text, QSize(LongestWord, Label.heightForWidth(Label.width())), Room.adjusted(0, 0, 0, Label.height() - Room.height()));
        return;
    }
    CheckFits(Found, Label, Text, QSize(TextWidth(Metrics, Text), TextHeight(Metrics, Text)), Room);
}

void CheckButton(QStringList& Found, QAbstractButton& Button)
{
    const QString Text = TrimmedEnd(WithoutMnemonic(Button.text()));
    if (Text.isEmpty())
        return;
    const QFontMetrics Metrics = Button.fontMetrics();
    QSize Needed(TextWidth(Metrics, Text), TextHeight(Metrics, Text));
    // An icon beside the text adds its width plus a 4 px gap.
    if (!Button.icon().isNull())
        Needed.rwidth() += Button.iconSize().width() + 4;
    if (auto* Tool = qobject_cast<QToolButton*>(&Button)) {
        // An icon-only tool button shows no text.
        if (Tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !Tool->icon().isNull())
            return;
        // The label is drawn inside the button's frame.
        const int Frame = Tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Tool);
        QRect Room = Tool->rect().adjusted(Frame, Frame, -Frame, -Frame);
        // The arrow of a split menu button takes its width out of the room.
        if (Tool->popupMode() == QToolButton::MenuButtonPopup)
            Room.setWidth(Room.width() - Tool->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, Tool));
        CheckFits(Found, Button, Text, Needed, Room);
        return;
    }
    QStyleOptionButton Option;
    Option.initFrom(&Button);
    Option.text = Button.text();
    Option.icon = Button.icon();
    Option.iconSize = Button.iconSize();
    // The style gives the area left for the text, which for check boxes and radio buttons leaves
    // out the indicator.
    QStyle::SubElement Contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(&Button))
        Contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(&Button))
        Contents = QStyle::SE_RadioButtonContents;
    else if (auto* Push = qobject_cast<QPushButton*>(&Button)) {
        // The default flags go into the option so the style computes the contents rect for the
        // frame the button is drawn with.
        if (Push->isDefault())
            Option.features |= QStyleOptionButton::DefaultButton;
        if (Push->autoDefault())
            Option.features |= QStyleOptionButton::AutoDefaultButton;
        // A push button with a menu draws an arrow beside its text, whose width is added to the
        // need.
        if (Push->menu() != nullptr)
            Needed.rwidth() += Button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &Option, &Button);
    }
    CheckFits(Found, Button, Text, Needed, Button.style()->subElementRect(Contents, &Option, &Button));
}

void CheckGroupBox(QStringList& Found, const QGroupBox& Box)
{
    const QString Text = WithoutMnemonic(Box.title());
    if (Text.isEmpty())
        return;
    QStyleOptionGroupBox Option;
    Option.initFrom(&Box);
    Option.text = Box.title();
    Option.lineWidth = 1;
    Option.textAlignment = Box.alignment();
    Option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // The option mirrors the box so the style places the title as it draws it: after the check box
    // when checkable, and as a flat frame when flat.
    if (Box.isCheckable())
        Option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (Box.isFlat())
        Option.features |= QStyleOptionFrame::Flat;
    // The title is drawn from where the style places it; what it does not reach of the box is lost.
    const QRect Label = Box.style()->subControlRect(QStyle::CC_GroupBox, &Option, QStyle::SC_GroupBoxLabel, &Box);
    const int Needed = Box.fontMetrics().horizontalAdvance(TrimmedEnd(Text));
    // The room runs from the title's left edge to the box's right edge; a wider title is cut
    // there.
    const int Has = Box.width() - Label.x();
    if (Needed > Has)
        Report(Found, Box, Text, Needed, Has);
}

// The folder box of Qt's file dialog draws its folder elided in the middle, as a path is to be shown.
bool ElidesItsPath(const QComboBox& Combo)
{
    if (Combo.objectName() != QLatin1String("lookInCombo"))
        return false;
    for (const QWidget* Parent = Combo.parentWidget(); Parent != nullptr; Parent = Parent->parentWidget())
        if (qobject_cast<const QFileDialog*>(Parent) != nullptr)
            return true;
    return false;
}

void CheckComboBox(QStringList& Found, const QComboBox& Combo)
{
    // An editable box is skipped because its text lies in a line edit, which CheckWidget does not
    // check inside a combo box; the file dialog's folder box elides its text on purpose.
    if (Combo.isEditable() || ElidesItsPath(Combo))
        return;
    QStyleOptionComboBox Option;
    Option.initFrom(&Combo);
    Option.editable = false;
    Option.frame = Combo.hasFrame();
    Option.subControls = QStyle::SC_All;
    // The edit field is where the current item is drawn; every item is measured against it, since
    // any item can become current.
    const QRect Field = Combo.style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, &Combo);
    const QFontMetrics Metrics = Combo.fontMetrics();
    for (int I = 0; I < Combo.count(); ++I) {
        const QString Text = TrimmedEnd(Combo.itemText(I));
        int Needed = Metrics.horizontalAdvance(Text);
        if (!Combo.itemIcon(I).isNull())
            Needed += Combo.iconSize().width() + 4;
        if (Needed > Field.width())
            Report(Found, Combo, Text, Needed, Field.width());
    }
}

// A spin box shows every value from its minimum to its maximum: the longest of the two must fit.
void CheckSpinBox(QStringList& Found, const QAbstractSpinBox& Box, const QLineEdit& Edit)
{
    QString Longest = Box.text();
    // For an integer spin box the minimum and maximum, with prefix and suffix, are candidates too;
    // the longest by character count is the one measured.
    if (auto* Spin = qobject_cast<const QSpinBox*>(&Box)) {
        for (int Value : {Spin->minimum(), Spin->maximum()}) {
            const QString Text = Spin->prefix() + Spin->locale().toString(Value) + Spin->suffix();
            if (Text.size() > Longest.size())
                Longest = Text;
        }
    }
    const QMargins Margins = Edit.textMargins();
    // A line edit keeps two pixels free on either side of its text.
    const int Room = Edit.contentsRect().width() - Margins.left() - Margins.right() - 4;
    const int Needed = Edit.fontMetrics().horizontalAdvance(Longest);
    if (Needed > Room)
        Report(Found, Box, Longest, Needed, Room);
}

// A line edit scrolls a text longer than itself (the cursor moves through all of it), which is not
// cutting it short: only a line edit lower than a line of its font cuts its text.
void CheckLineEdit(QStringList& Found, const QLineEdit& Edit)
{
    if (Edit.text().isEmpty() || Edit.echoMode() != QLineEdit::Normal)
        return;
    QStyleOptionFrame Option;
    Option.initFrom(&Edit);
    // The frame width is filled in because the style reads it when it places the contents rect.
    Option.lineWidth = Edit.hasFrame() ? Edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Option, &Edit) : 0;
    const QRect Contents = Edit.style()->subElementRect(QStyle::SE_LineEditContents, &Option, &Edit).marginsRemoved(Edit.textMargins());
    const int Needed = Edit.fontMetrics().height();
    if (Needed > Contents.height())
        Report(Found, Edit, Edit.text(), Needed, Contents.height(), "px high");
}

void CheckTabBar(QStringList& Found, const QTabBar& Bar)
{
    // The padding the style adds around each tab's label, counted into the need.
    const int Space = Bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &Bar);
    for (int I = 0; I < Bar.count(); ++I) {
        if (!Bar.isTabVisible(I))
            continue;
        const QString Text = WithoutMnemonic(Bar.tabText(I));
        const QRect Tab = Bar.tabRect(I);
        const int Needed = Bar.fontMetrics().horizontalAdvance(Text) + Space;
        // Only the part of the tab inside the bar counts, so a tab partly outside the bar is
        // reported.
        const int Has = Tab.intersected(Bar.rect()).width();
        if (Needed > Has)
            Report(Found, Bar, Text, Needed, Has);
    }
}

void CheckHeader(QStringList& Found, const QHeaderView& Header)
{
    // Only horizontal headers with a model are checked; their section sizes are the column widths.
    if (Header.orientation() != Qt::Horizontal || Header.model() == nullptr)
        return;
    const int Margin = Header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &Header);
    for (int Section = 0; Section < Header.count(); ++Section) {
        if (Header.isSectionHidden(Section))
            continue;
        const QString Text = TrimmedEnd(Header.model()->headerData(Section, Qt::Horizontal).toString());
        const int Needed = Header.fontMetrics().horizontalAdvance(Text) + 2 * Margin;
        // Empty titles are skipped; the need includes the style's header margin on both sides.
        if (!Text.isEmpty() && Needed > Header.sectionSize(Section))
            Report(Found, Header, Text, Needed, Header.sectionSize(Section));
    }
}

// The cells of a list: a text wider than its cell is cut short (or, in a plain list, runs past the
// list's edge when the list cannot scroll sideways).
void CheckItemView(QStringList& Found, const QAbstractItemView& View)
{
    const QAbstractItemModel* Model = View.model();
    if (Model == nullptr)
        return;
    const bool PlainList = qobject_cast<const QListView*>(&View) != nullptr;
    // The focus-frame margin plus one pixel, counted on each side of a cell's text and of its icon
    // and check box.
    const int Margin = View.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &View) + 1;
    const QFontMetrics Metrics = View.fontMetrics();
    for (int Row = 0; Row < Model->rowCount(); ++Row) {
        for (int Column = 0; Column < Model->columnCount(); ++Column) {
            const QModelIndex Index = Model->index(Row, Column);
            const QString Text = TrimmedEnd(Index.data(Qt::DisplayRole).toString());
            const QRect Cell = View.visualRect(Index);
            if (Text.isEmpty() || Cell.isEmpty())
                continue;
            int Needed = Metrics.horizontalAdvance(Text) + 2 * Margin;
            if (!Index.data(Qt::DecorationRole).isNull())
                Needed += View.iconSize().isValid() ? View.iconSize().width() + 2 * Margin : 16 + 2 * Margin;
            if (Index.data(Qt::CheckStateRole).isValid())
                Needed += View.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &View) + 2 * Margin;
            // In a list view only the viewport's right edge limits the text, and only when the
            // view can never scroll sideways; other views must fit the text in its cell.
            if (PlainList) {
                const int Right = Cell.x() + Needed;
                if (Right > View.viewport()->width() && View.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                    Report(Found, View, Text, Needed, View.viewport()->width() - Cell.x());
            } else if (Needed > Cell.width()) {
                Report(Found, View, Text, Needed, Cell.width());
            }
        }
    }
}

void CheckWidget(QStringList& Found, QWidget& Widget)
{
    // QHeaderView is tested before QAbstractItemView, of which it is a kind, so headers get their
    // own check. A line edit inside a spin box is checked as the spin box, and one inside a combo
    // box is not checked at all.
    if (auto* Label = qobject_cast<QLabel*>(&Widget))
        CheckLabel(Found, *Label);
    else if (auto* Button = qobject_cast<QAbstractButton*>(&Widget))
        CheckButton(Found, *Button);
    else if (auto* Box = qobject_cast<QGroupBox*>(&Widget))
        CheckGroupBox(Found, *Box);
    else if (auto* Combo = qobject_cast<QComboBox*>(&Widget))
        CheckComboBox(Found, *Combo);
    else if (auto* Bar = qobject_cast<QTabBar*>(&Widget))
        CheckTabBar(Found, *Bar);
    else if (auto* Header = qobject_cast<QHeaderView*>(&Widget))
        CheckHeader(Found, *Header);
    else if (auto* View = qobject_cast<QAbstractItemView*>(&Widget))
        CheckItemView(Found, *View);
    else if (auto* Edit = qobject_cast<QLineEdit*>(&Widget)) {
        if (auto* Spin = qobject_cast<QAbstractSpinBox*>(Edit->parentWidget()))
            CheckSpinBox(Found, *Spin, *Edit);
        else if (qobject_cast<QComboBox*>(Edit->parentWidget()) == nullptr)
            CheckLineEdit(Found, *Edit);
    }
}

// The text a label, button or combo box shows; empty for any other widget.
QString ShownText(const QWidget& Widget)
{
    if (const auto* Label = qobject_cast<const QLabel*>(&Widget))
        return Label->pixmap().isNull() ? TrimmedEnd(Label->text()) : QString();
    if (const auto* Button = qobject_cast<const QAbstractButton*>(&Widget))
        return TrimmedEnd(Button->text());
    if (const auto* Combo = qobject_cast<const QComboBox*>(&Widget))
        return Combo->currentText();
    return QString();
}

// Two texts drawn over each other garble both: a text widget that overlaps a later sibling with text.
void CheckOverlaps(QStringList& Found, const QWidget& Widget, const QWidget& Top)
{
    const QString Text = ShownText(Widget);
    if (Text.isEmpty() || Widget.parentWidget() == nullptr)
        return;
    const QObjectList& Siblings = Widget.parentWidget()->children();
    // Only later siblings are compared, so each overlapping pair is reported once, from the
    // earlier widget; the caller has already checked Widget's own visibility.
    for (qsizetype I = Siblings.indexOf(const_cast<QWidget*>(&Widget)) + 1; I < Siblings.size(); ++I) {
        const auto* Other = qobject_cast<const QWidget*>(Siblings[I]);
        if (Other == nullptr || Other->isWindow() || !Other->isVisibleTo(&Top) || ShownText(*Other).isEmpty())
            continue;
        // Siblings share the parent's coordinates, so the intersection of their geometries is the
        // overlap.
        const QRect Both = Widget.geometry() & Other->geometry();
        if (!Both.isEmpty())
            Found << QStringLiteral("%1: \"%2\" overlaps \"%3\" by %4 x %5 px")
                         .arg(Where(Widget), Text, ShownText(*Other))
                         .arg(Both.width())
                         .arg(Both.height());
    }
}

}  // namespace
}  // namespace cliptext

QStringList ClippedTexts(const QWidget& Top)
{
    QStringList Found;
    QList<QWidget*> Widgets = Top.findChildren<QWidget*>();
    // Top is checked even when hidden. Other widgets must be visible relative to Top and belong to
    // its window, which leaves out dialogs and other windows parented below Top.
    Widgets.prepend(const_cast<QWidget*>(&Top));
    for (QWidget* Widget : Widgets) {
        if (Widget != &Top && (!Widget->isVisibleTo(&Top) || Widget->window() != Top.window()))
            continue;
        cliptext::CheckWidget(Found, *Widget);
        cliptext::CheckOverlaps(Found, *Widget, Top);
    }
    return Found;
}

QStringList MenusPastScreen(QMenu& Menu, const QRect& Available)
{
    QStringList Found;
    const QSize Size = Menu.sizeHint();
    // Columns are counted by the changes of x from one visible item to the next.
    int Columns = 0;
    int LastX = -1;
    for (QAction* Item : Menu.actions()) {
        if (!Item->isVisible())
            continue;
        const int X = Menu.actionGeometry(Item).x();
        if (X != LastX) {
            ++Columns;
            LastX = X;
        }
    }
    // An untitled menu is named by its widget path instead.
    const QString Name = Menu.title().isEmpty() ? cliptext::Where(Menu) : QStringLiteral("menu \"%1\"").arg(cliptext::WithoutMnemonic(Menu.title()));
    if (Columns > 1)
        Found << QStringLiteral("%1: %2 items in %3 columns").arg(Name).arg(Menu.actions().size()).arg(Columns);
    // The size hint is the size the menu asks for, compared with the screen's available area.
    if (Size.height() > Available.height() || Size.width() > Available.width())
        Found << QStringLiteral("%1: %2 x %3 px on a screen of %4 x %5")
                     .arg(Name)
                     .arg(Size.width())
                     .arg(Size.height())
                     .arg(Available.width())
                     .arg(Available.height());
    return Found;
}

int ReachableItemCount(const QMenu& Menu)
{
    int Count = 0;
    for (const QAction* Item : Menu.actions()) {
        // A submenu's entry counts as the items reachable through it, not as one item; separators
        // and hidden items count nothing.
        if (Item->menu() != nullptr)
            Count += ReachableItemCount(*Item->menu());
        else if (!Item->isSeparator() && Item->isVisible())
            ++Count;
    }
    return Count;
}
