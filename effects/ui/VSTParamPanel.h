#pragma once
// The parameter panel of a VST effect without an editor of its own: a scrolling column of rows, one
// per parameter, each with the parameter's name, its value text and unit, and a slider 0..255 over a
// background bitmap. Made by the VST command inside the plug-in dialog's tab area; the dialog fills
// the rows and answers their changes (OnChange). Main thread only.

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>

#include <functional>

class TVSTSubParamPanel;

// What a moved slider reports: the row (its Tag is the parameter index).
using TParamChange = std::function<void(TVSTSubParamPanel& Row)>;

// A horizontal slider 0..255 drawn as its thumb bitmap over a plain groove.
class TBitmapSlider : public QSlider {
public:
    explicit TBitmapSlider(QWidget* Parent);
    void SetThumb(const QImage& Thumb);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage FThumb;
};

// One parameter row, 308 x 37, placed at index x 37.
class TVSTSubParamPanel : public QWidget {
public:
    explicit TVSTSubParamPanel(QWidget* Parent);

    // Texts of the three labels.
    void SetTexts(const QString& Name, const QString& Display, const QString& Unit);
    // The row's background and the slider's thumb.
    void SetBitmaps(const QImage& Background, const QImage& Thumb);
    // Tag := Index, top := Index x 37.
    void SetIndex(int Index);

    QLabel* ParamLabel;
    QLabel* LevelLabel;
    QLabel* UnitLabel;
    TBitmapSlider* Slider;
    TParamChange OnChange;
    int Tag = 0;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void SliderChange();

    QImage FBackground;
};

class TVSTParamPanel : public QScrollArea {
public:
    // Made 308 x 20 with both scroll bars hidden.
    explicit TVSTParamPanel(QWidget* Parent);

    void SetBitmaps(const QImage& Background, const QImage& Thumb);
    // A new last row (shows the vertical scroll bar).
    void AddParamRow();
    // The last row's texts (trimmed) and slider value.
    void SetParamRow(const QString& Name, const QString& Display, int Value, const QString& Unit);
    // Row Index; null when there is none.
    TVSTSubParamPanel* Row(int Index) const;

    int RowCount = 0;
    TVSTSubParamPanel* LastRow = nullptr;
    TParamChange OnChange;
    QImage BackgroundBitmap;
    QImage ThumbBitmap;

private:
    QWidget* FRows;
};

// The two bitmaps of the parameter rows: the background of a row and the slider's thumb.
QImage VSTRowBackground();
QImage VSTSliderThumb();
