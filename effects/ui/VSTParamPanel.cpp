#include "effects/ui/VSTParamPanel.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Width of every row, of its background image, and the left edge of the panel's scroll bar.
constexpr int RowWidth = 308;
// The longest name, value text or unit the plug-in interface allows, in characters.
constexpr int LongestParamText = 8;

QFont LabelFont()
{
    return QFont(QStringLiteral("Arial"), 7);
}

// Where a row's parts lie: the name column, then the column of value and unit, each at least 44 wide
// and wide enough for the longest text of wide letters in the label font; the slider takes the rest.
// A label is one line of the label font high (at least 12), the name centred in the row and the value
// above its unit; the row is 37 high, or more where those two lines need it.
struct TRowLayout {
    int LabelWidth;
    int LabelHeight;
    int Height;
    int NameTop;
    int ValueTop;
    int UnitTop;
    int ValueLeft;
    int SliderLeft;
    int SliderWidth;
};

// With a label font 12 high and 8 'W's no wider than 44: LabelWidth 44, Height max(37, 33) = 37,
// NameTop 12, ValueTop 6, UnitTop 19, ValueLeft 58, SliderLeft 110 and SliderWidth 196. The layout
// is computed again on every call rather than kept.
TRowLayout RowLayout()
{
    const QFontMetrics Metrics(LabelFont());
    const int Widest = Metrics.horizontalAdvance(QString(LongestParamText, QLatin1Char('W')));
    TRowLayout Layout;
    Layout.LabelWidth = std::max(44, Widest);
    Layout.LabelHeight = std::max(12, Metrics.height());
    Layout.Height = std::max(37, 2 * Layout.LabelHeight + 9);
    Layout.NameTop = (Layout.Height - Layout.LabelHeight) / 2;
    Layout.ValueTop = (Layout.Height - (2 * Layout.LabelHeight + 1)) / 2;
    Layout.UnitTop = Layout.ValueTop + Layout.LabelHeight + 1;
    Layout.ValueLeft = 11 + Layout.LabelWidth + 3;
    Layout.SliderLeft = Layout.ValueLeft + Layout.LabelWidth + 8;
    Layout.SliderWidth = RowWidth - 2 - Layout.SliderLeft;
    return Layout;
}

QLabel* MakeLabel(QWidget* Parent, const QString& Caption, int Left, int Top, Qt::Alignment Align)
{
    auto* Label = new QLabel(Caption, Parent);
    const TRowLayout Layout = RowLayout();
    Label->setGeometry(Left, Top, Layout.LabelWidth, Layout.LabelHeight);
    Label->setAlignment(Align | Qt::AlignVCenter);
    Label->setFont(LabelFont());
    // The row paints its background bitmap itself, so the label leaves it showing, and white text
    // stands on the dark gradient.
    Label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette Colours = Label->palette();
    Colours.setColor(QPalette::WindowText, Qt::white);
    Label->setPalette(Colours);
    return Label;
}

}  // namespace

int VSTParamRowHeight()
{
    return RowLayout().Height;
}

QImage VSTRowBackground()
{
    const TRowLayout Layout = RowLayout();
    const int RowHeight = Layout.Height;
    QImage Image(RowWidth, RowHeight, QImage::Format_RGB32);
    QPainter Painter(&Image);
    QLinearGradient Shade(0, 0, 0, RowHeight);
    Shade.setColorAt(0, QColor(0x40, 0x48, 0x58));
    Shade.setColorAt(1, QColor(0x20, 0x24, 0x30));
    Painter.fillRect(Image.rect(), Shade);
    Painter.setPen(QColor(0x10, 0x10, 0x18));
    Painter.drawLine(0, RowHeight - 1, RowWidth, RowHeight - 1);
    // Frames the slider's track, starting 6 left of the slider and 4 wider than it; with the
    // example layout it spans x 104 to 304 and y 4 to 32.
    Painter.drawRect(Layout.SliderLeft - 6, 4, Layout.SliderWidth + 4, RowHeight - 9);
    return Image;
}

QImage VSTSliderThumb()
{
    // 11 x 22 on a transparent surround; the one-pixel outline covers the whole image and a
    // vertical line marks its centre.
    QImage Image(11, 22, QImage::Format_ARGB32);
    Image.fill(Qt::transparent);
    QPainter Painter(&Image);
    Painter.setPen(QColor(0x20, 0x20, 0x20));
    Painter.setBrush(QColor(0xC8, 0xC8, 0xD0));
    Painter.drawRect(0, 0, 10, 21);
    Painter.drawLine(5, 3, 5, 18);
    return Image;
}

TBitmapSlider::TBitmapSlider(QWidget* Parent)
    : QSlider(Qt::Horizontal, Parent)
{
    // Takes no keyboard focus.
    setRange(0, 255);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TBitmapSlider::SetThumb(const QImage& Thumb)
{
    FThumb = Thumb;
    update();
}

void TBitmapSlider::paintEvent(QPaintEvent* Event)
{
    // Without a thumb bitmap, the current style paints the slider.
    if (FThumb.isNull()) {
        QSlider::paintEvent(Event);
        return;
    }
    QPainter Painter(this);
    const int Mid = height() / 2;
    Painter.setPen(QColor(0x10, 0x10, 0x10));
    Painter.drawLine(FThumb.width() / 2, Mid, width() - FThumb.width() / 2, Mid);
    // The thumb's left edge runs over Travel pixels. At width 196 with the 11-wide thumb, Travel
    // is 185 and value 128 puts it at 128 * 185 / 255 = 92. An empty range pins it at 0 instead of
    // dividing by zero.
    const int Travel = width() - FThumb.width();
    const int X = maximum() > minimum() ? (value() - minimum()) * Travel / (maximum() - minimum()) : 0;
    Painter.drawImage(X, Mid - FThumb.height() / 2, FThumb);
}

TVSTSubParamPanel::TVSTSubParamPanel(QWidget* Parent)
    : QWidget(Parent)
{
    const TRowLayout Layout = RowLayout();
    resize(RowWidth, Layout.Height);
    // The captions are placeholders until SetTexts.
    ParamLabel = MakeLabel(this, QStringLiteral("ParamLabel"), 11, Layout.NameTop, Qt::AlignLeft);
    // Value above unit, one under the other.
    LevelLabel = MakeLabel(this, QStringLiteral("LevelLabel"), Layout.ValueLeft, Layout.ValueTop, Qt::AlignHCenter);
    UnitLabel = MakeLabel(this, QStringLiteral("UnitLabel"), Layout.ValueLeft, Layout.UnitTop, Qt::AlignHCenter);
    Slider = new TBitmapSlider(this);
    Slider->setGeometry(Layout.SliderLeft, 0, Layout.SliderWidth, Layout.Height - 3);
    // valueChanged fires for user moves and for setValue alike; BindRow blocks it, so only user
    // changes reach OnChange.
    connect(Slider, &QSlider::valueChanged, this, [this] { SliderChange(); });
}

void TVSTSubParamPanel::SetTexts(const QString& Name, const QString& Display, const QString& Unit)
{
    ParamLabel->setText(Name);
    LevelLabel->setText(Display);
    UnitLabel->setText(Unit);
}

void TVSTSubParamPanel::SetBitmaps(const QImage& Background, const QImage& Thumb)
{
    FBackground = Background;
    Slider->SetThumb(Thumb);
    update();
}

void TVSTSubParamPanel::SliderChange()
{
    if (OnChange)
        OnChange(*this);
}

void TVSTSubParamPanel::paintEvent(QPaintEvent*)
{
    // Until SetBitmaps, the row paints nothing of its own.
    if (FBackground.isNull())
        return;
    QPainter Painter(this);
    Painter.drawImage(0, 0, FBackground);
}

TVSTParamPanel::TVSTParamPanel(QWidget* Parent)
    : QWidget(Parent)
    , FScroll(new QScrollBar(Qt::Vertical, this))
{
    resize(RowWidth, 20);
    // Hidden until LayoutRows finds more rows than fit; a step of 1 scrolls by one parameter row.
    FScroll->hide();
    FScroll->setSingleStep(1);
    // Every change of the scroll value rebinds the rows, so the scroll value is always the index
    // of the top row.
    connect(FScroll, &QScrollBar::valueChanged, this, [this] { LayoutRows(); });
}

void TVSTParamPanel::SetBitmaps(const QImage& Background, const QImage& Thumb)
{
    BackgroundBitmap = Background;
    ThumbBitmap = Thumb;
    // Kept for rows the pool makes later; the existing rows take them now.
    for (TVSTSubParamPanel* Row : FRows)
        Row->SetBitmaps(Background, Thumb);
}

void TVSTParamPanel::SetParams(int Count, TParamSource Source)
{
    RowCount = std::max(Count, 0);
    FSource = std::move(Source);
    // Blocked so that the reset to 0 does not lay out once with the old count; LayoutRows follows
    // regardless.
    const QSignalBlocker Quiet(FScroll);
    FScroll->setValue(0);
    LayoutRows();
}

void TVSTParamPanel::RefreshRows()
{
    for (TVSTSubParamPanel* Row : FRows) {
        // Only rows in view carry a valid Tag; hidden ones hold -1.
        if (Row->isVisibleTo(this))
            BindRow(*Row, Row->Tag);
    }
}

void TVSTParamPanel::ScrollToRow(int Index)
{
    // setValue clamps to the scroll range, which is 0..0 when the rows fit; a real change lays the
    // rows out again through valueChanged.
    FScroll->setValue(Index);
}

int TVSTParamPanel::FirstRow() const
{
    return FScroll->value();
}

TVSTSubParamPanel* TVSTParamPanel::Row(int Index) const
{
    // The visibility test keeps Row(-1) from finding a hidden row.
    for (TVSTSubParamPanel* Candidate : FRows)
        if (Candidate->Tag == Index && Candidate->isVisibleTo(this))
            return Candidate;
    return nullptr;
}

void TVSTParamPanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    LayoutRows();
}

void TVSTParamPanel::wheelEvent(QWheelEvent* Event)
{
    // The wheel reaches the scroll bar only while the bar shows; otherwise the event is dropped.
    if (FScroll->isVisible())
        QCoreApplication::sendEvent(FScroll, Event);
}

void TVSTParamPanel::LayoutRows()
{
    const int RowHeight = VSTParamRowHeight();
    // Whole rows in view; one more is made for the part row at the bottom.
    const int Whole = std::max(height() / RowHeight, 1);
    // Multiplied in 64 bits. At height 200 and row height 37, Whole is 5, and 20 rows (740 high)
    // scroll with a range of 0 to 15 and a page of 5.
    const bool Scrolls = qint64(RowCount) * RowHeight > height();
    {
        // Blocked because setRange may clamp the value, which would otherwise re-enter LayoutRows
        // from inside itself.
        const QSignalBlocker Quiet(FScroll);
        FScroll->setRange(0, Scrolls ? RowCount - Whole : 0);
        FScroll->setPageStep(Whole);
    }
    FScroll->setGeometry(RowWidth, 0, std::max(width() - RowWidth, 0), height());
    // The bar sits right of the rows and shows only when the panel is wider than a row.
    FScroll->setVisible(Scrolls && width() > RowWidth);
    const int First = FScroll->value();
    // With First 15 of 20 rows this is min(5, 6) = 5, and the last row ends fully in view; with 0
    // parameters it is 0 and every row hides.
    const int InView = std::min(RowCount - First, Whole + 1);
    // The pool only grows. A new row gets the bitmaps only when both are set, and its OnChange
    // reads the panel's OnChange at call time, so a handler assigned later still receives the
    // change.
    while (int(FRows.size()) < InView) {
        auto* Row = new TVSTSubParamPanel(this);
        if (!BackgroundBitmap.isNull() && !ThumbBitmap.isNull())
            Row->SetBitmaps(BackgroundBitmap, ThumbBitmap);
        Row->OnChange = [this](TVSTSubParamPanel& Changed) {
            if (OnChange)
                OnChange(Changed);
        };
        FRows.push_back(Row);
    }
    for (int I = 0; I < int(FRows.size()); ++I) {
        TVSTSubParamPanel& Row = *FRows[size_t(I)];
        if (I < InView) {
            Row.move(0, I * RowHeight);
            BindRow(Row, First + I);
            Row.show();
        } else {
            Row.hide();
            // -1 keeps RefreshRows and Row from treating a hidden row as bound.
            Row.Tag = -1;
        }
    }
}

void TVSTParamPanel::BindRow(TVSTSubParamPanel& Row, int Index)
{
    // Tag is set first because it is the parameter index that OnChange handlers read from the row.
    Row.Tag = Index;
    // Without a source, the row shows empty texts and value 0.
    const TParamRowTexts Texts = FSource ? FSource(Index) : TParamRowTexts();
    Row.SetTexts(Texts.Name.trimmed(), Texts.Display.trimmed(), Texts.Unit.trimmed());
    // Blocked so that binding is not reported through OnChange as a user's change.
    const QSignalBlocker Quiet(Row.Slider);
    Row.Slider->setValue(Texts.Value);
}
