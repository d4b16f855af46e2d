#pragma once
// The parameter panel of a VST effect without an editor of its own: a scrolling column of rows, one
// per parameter in view, each with the parameter's name, its value text and unit, and a slider 0..255 over a
// background bitmap. Made by the VST command inside the plug-in dialog's tab area; the dialog fills
// the rows and answers their changes (OnChange). Main thread only.

#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>

#include <functional>
#include <vector>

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

// One parameter row, 308 x VSTParamRowHeight(), placed at index x that height: the name, the value
// above its unit, and the slider, the texts in columns wide enough for the longest the plug-in
// interface allows.
class TVSTSubParamPanel : public QWidget {
public:
    explicit TVSTSubParamPanel(QWidget* Parent);

    // Texts of the three labels.
    void SetTexts(const QString& Name, const QString& Display, const QString& Unit);
    // The row's background and the slider's thumb.
    void SetBitmaps(const QImage& Background, const QImage& Thumb);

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

// What a row shows for one parameter.
struct TParamRowTexts {
    QString Name;
    QString Display;
    QString Unit;
    int Value = 0;
};
// Reads parameter Index for its row, when the row comes into view.
using TParamSource = std::function<TParamRowTexts(int Index)>;

// The rows of any number of parameters in a scrolled column: only the rows in view exist, bound to
// the parameters the scroll bar shows and read through the source as they come into view, so the
// panel costs the same for 3 parameters as for 65,535.
class TVSTParamPanel : public QWidget {
public:
    // Made 308 x 20 with no rows and no scroll bar.
    explicit TVSTParamPanel(QWidget* Parent);

    void SetBitmaps(const QImage& Background, const QImage& Thumb);
    // Count parameters (at least 0), each read through Source when its row comes into view; the view
    // starts at the first.
    void SetParams(int Count, TParamSource Source);
    // Reads every row in view again (after the parameters changed behind the panel).
    void RefreshRows();
    // Scrolls so that the row of parameter Index is the top row in view (or as near as it goes).
    void ScrollToRow(int Index);
    // The row showing parameter Index; null when it is not in view.
    TVSTSubParamPanel* Row(int Index) const;
    // The index of the top row in view.
    int FirstRow() const;

    int RowCount = 0;
    TParamChange OnChange;
    QImage BackgroundBitmap;
    QImage ThumbBitmap;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    void LayoutRows();
    void BindRow(TVSTSubParamPanel& Row, int Index);

    QScrollBar* FScroll;
    std::vector<TVSTSubParamPanel*> FRows;
    TParamSource FSource;
};

// The height of a parameter row: 37, or more where its label font needs it.
int VSTParamRowHeight();

// The two bitmaps of the parameter rows: the background of a row and the slider's thumb.
QImage VSTRowBackground();
QImage VSTSliderThumb();
