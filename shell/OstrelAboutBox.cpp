/*
 * Builds the about box in code: a drawn picture of a decaying tone, the product name taken from
 * the edition's configuration key, and a version line split from the version number the build
 * defines. The constructor lays out the widgets and then runs FormCreate, which sets the caption
 * and version text before sizing and centring the form, because the fixed size follows the
 * laid-out text.
 */
#include "shell/OstrelAboutBox.h"

#include "shell/Edition.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

#ifndef OSTREL_FILE_VERSION
#error "OSTREL_FILE_VERSION must come from the build (the project version)"
#endif

namespace {

// A file version has at most this many dot-separated numbers; SplitFileVersion pads shorter ones
// with zeros.
constexpr int FileVersionParts = 4;

// The product's full name as the maker registers it: the component after the maker in the
// configuration key ("Ostrel", "Corvane (Advanced)").
QString RegisteredProductName()
{
    const TEdition& Edition = CurrentEdition();
    const QStringList Parts = Edition.ConfigKey.toString().split(QLatin1Char('\\'));
    // With fewer than three components the edition's own product name is used instead.
    return Parts.size() > 2 ? Parts[2] : Edition.Product();
}

// A decaying tone over the centre line, in the wave view's start colours.
QPixmap WavePicture()
{
    constexpr int W = 96, H = 64;
    QPixmap Picture(W, H);
    Picture.fill(QColor(0x00, 0x40, 0x80));
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QColor(Qt::black));
    Painter.drawLine(0, H / 2, W, H / 2);
    QPainterPath Trace;
    for (int X = 0; X <= W; ++X) {
        const double T = double(X) / W;
        // The amplitude starts at H/2 - 4 = 28 pixels and shrinks by exp(-3T) to about 1.4 pixels
        // at the right edge over six sine cycles; the loop runs to X == W so the trace reaches the
        // last column.
        const double Y = H / 2 - (H / 2 - 4) * std::exp(-3.0 * T) * std::sin(2 * M_PI * 6 * T);
        if (X == 0)
            Trace.moveTo(X, Y);
        else
            Trace.lineTo(X, Y);
    }
    Painter.setPen(QPen(QColor(0xFF, 0x80, 0x00), 2));
    Painter.drawPath(Trace);
    return Picture;
}

}  // namespace

void SplitFileVersion(const QString& FileVersion, QString& Version, QString& Build)
{
    Version.clear();
    Build.clear();
    const QStringList Given = FileVersion.split(QLatin1Char('.'));
    // More than four parts gives empty texts, e.g. "1.2.3.4.5".
    if (Given.size() > FileVersionParts)
        return;
    QList<quint16> Parts;
    for (const QString& Text : Given) {
        bool Ok = false;
        const uint Number = Text.toUInt(&Ok);
        // Each part must fit in 16 bits. "1.70000" gives empty texts, and so does an empty string,
        // which splits into one empty part that fails toUInt.
        if (!Ok || Number > 0xFFFF)
            return;
        Parts << quint16(Number);
    }
    // Example: "2.5" becomes 2, 5, 0, 0, giving Version "2.5.0" and Build "0".
    while (Parts.size() < FileVersionParts)
        Parts << 0;
    Version = QStringLiteral("%1.%2.%3").arg(Parts[0]).arg(Parts[1]).arg(Parts[2]);
    Build = QString::number(Parts[3]);
}

TOstrelAboutForm::TOstrelAboutForm(QWidget* Owner)
    : QDialog(Owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("OstrelAboutForm"));

    ProgramIcon = new QLabel(this);
    ProgramIcon->setPixmap(WavePicture());
    ProductName = new QLabel(RegisteredProductName(), this);
    QFont Bold = ProductName->font();
    Bold.setBold(true);
    Bold.setPointSize(Bold.pointSize() + 4);
    ProductName->setFont(Bold);
    VersionLabel = new QLabel(this);
    Copyright = new QLabel(QStringLiteral("Quorvel Software"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* Lines = new QVBoxLayout;
    Lines->addWidget(ProductName);
    Lines->addWidget(VersionLabel);
    Lines->addWidget(Copyright);
    Lines->addStretch();
    auto* Top = new QHBoxLayout;
    Top->addWidget(ProgramIcon, 0, Qt::AlignTop);
    Top->addSpacing(12);
    Top->addLayout(Lines);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(OKButton);
    auto* Form = new QVBoxLayout(this);
    Form->addLayout(Top);
    Form->addLayout(Buttons);
    // SetFixedSize gives the form its layout's size hint and keeps it from being resized.
    Form->setSizeConstraint(QLayout::SetFixedSize);

    FormCreate();
}

void TOstrelAboutForm::FormCreate()
{
    QString Version, Build;
    GetVersionStrings(QCoreApplication::applicationFilePath(), Version, Build);
    setWindowTitle(QStringLiteral("About ") + RegisteredProductName());
    VersionLabel->setText(QStringLiteral("Version ") + Version + QStringLiteral(" / Build ") + Build);

    // The size is right only after the version text is set, so adjustSize must run before the form
    // is centred on the primary screen's free area; with no primary screen the form stays where Qt
    // puts it.
    adjustSize();
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
}

void TOstrelAboutForm::GetVersionStrings(const QString& FileName, QString& Version, QString& Build) const
{
    Version.clear();
    Build.clear();
    const QFileInfo File(FileName);
    // Only the running program carries the build's version. Canonical paths let links and relative
    // names to it match, and the existence check comes first because canonicalFilePath gives an
    // empty string for a missing file.
    if (!File.exists() || File.canonicalFilePath() != QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return;
    SplitFileVersion(QStringLiteral(OSTREL_FILE_VERSION), Version, Build);
}
