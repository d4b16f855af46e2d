#include "effects/ui/VSTParamPanel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionSlider>

namespace {

constexpr int RowWidth = 308;
constexpr int RowHeight = 37;

QLabel* MakeLabel(QWidget* Parent, const QString& Caption, int Left, int Top, Qt::Alignment Align)
{
    auto* Label = new QLabel(Caption, Parent);
    Label->setGeometry(Left, Top, 44, 12);
    Label->setAlignment(Align | Qt::AlignVCenter);
    Label->setFont(QFont(QStringLiteral("Arial"), 7));
    Label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette Colours = Label->palette();
    Colours.setColor(QPalette::WindowText, Qt::white);
    Label->setPalette(Colours);
    return Label;
}

}  // namespace

QImage VSTRowBackground()
{
    QImage Image(RowWidth, RowHeight, QImage::Format_RGB32);
    QPainter Painter(&Image);
    QLinearGradient Shade(0, 0, 0, RowHeight);
    Shade.setColorAt(0, QColor(0x40, 0x48, 0x58));
    Shade.setColorAt(1, QColor(0x20, 0x24, 0x30));
    Painter.fillRect(Image.rect(), Shade);
    Painter.setPen(QColor(0x10, 0x10, 0x18));
    Painter.drawLine(0, RowHeight - 1, RowWidth, RowHeight - 1);
    Painter.drawRect(104, 4, 200, 28);
    return Image;
}

QImage VSTSliderThumb()
{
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
    if (FThumb.isNull()) {
        QSlider::paintEvent(Event);
        return;
    }
    QPainter Painter(this);
    const int Mid = height() / 2;
    Painter.setPen(QColor(0x10, 0x10, 0x10));
    Painter.drawLine(FThumb.width() / 2, Mid, width() - FThumb.width() / 2, Mid);
    const int Travel = width() - FThumb.width();
    const int X = maximum() > minimum() ? (value() - minimum()) * Travel / (maximum() - minimum()) : 0;
    Painter.drawImage(X, Mid - FThumb.height() / 2, FThumb);
}

TVSTSubParamPanel::TVSTSubParamPanel(QWidget* Parent)
    : QWidget(Parent)
{
    resize(RowWidth, RowHeight);
    ParamLabel = MakeLabel(this, QStringLiteral("ParamLabel"), 11, 12, Qt::AlignLeft);
    LevelLabel = MakeLabel(this, QStringLiteral("LevelLabel"), 58, 8, Qt::AlignHCenter);
    UnitLabel = MakeLabel(this, QStringLiteral("UnitLabel"), 58, 18, Qt::AlignHCenter);
    Slider = new TBitmapSlider(this);
    Slider->setGeometry(110, 0, 196, 34);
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

void TVSTSubParamPanel::SetIndex(int Index)
{
    Tag = Index;
    move(0, Index * RowHeight);
}

void TVSTSubParamPanel::SliderChange()
{
    if (OnChange)
        OnChange(*this);
}

void TVSTSubParamPanel::paintEvent(QPaintEvent*)
{
    if (FBackground.isNull())
        return;
    QPainter Painter(this);
    Painter.drawImage(0, 0, FBackground);
}

TVSTParamPanel::TVSTParamPanel(QWidget* Parent)
    : QScrollArea(Parent)
    , FRows(new QWidget)
{
    resize(RowWidth, 20);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FRows->resize(RowWidth, 0);
    setWidget(FRows);
}

void TVSTParamPanel::SetBitmaps(const QImage& Background, const QImage& Thumb)
{
    BackgroundBitmap = Background;
    ThumbBitmap = Thumb;
}

void TVSTParamPanel::AddParamRow()
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ++RowCount;
    auto* Row = new TVSTSubParamPanel(FRows);
    Row->SetIndex(RowCount - 1);
    Row->OnChange = [this](TVSTSubParamPanel& Changed) {
        if (OnChange)
            OnChange(Changed);
    };
    if (!BackgroundBitmap.isNull() && !ThumbBitmap.isNull())
        Row->SetBitmaps(BackgroundBitmap, ThumbBitmap);
    FRows->resize(RowWidth, RowCount * RowHeight);
    Row->show();
    LastRow = Row;
}

void TVSTParamPanel::SetParamRow(const QString& Name, const QString& Display, int Value, const QString& Unit)
{
    if (LastRow == nullptr)
        return;
    LastRow->SetTexts(Name.trimmed(), Display.trimmed(), Unit.trimmed());
    const QSignalBlocker Quiet(LastRow->Slider);
    LastRow->Slider->setValue(Value);
}

TVSTSubParamPanel* TVSTParamPanel::Row(int Index) const
{
    const QList<TVSTSubParamPanel*> Rows = FRows->findChildren<TVSTSubParamPanel*>(Qt::FindDirectChildrenOnly);
    for (TVSTSubParamPanel* Candidate : Rows)
        if (Candidate->Tag == Index)
            return Candidate;
    return nullptr;
}
