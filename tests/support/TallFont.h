#pragma once
// A font taller than its size, standing in for the font families a window asks for: many machines
// answer "Arial" or "Tahoma" with a font whose lines are taller than DejaVu Sans's (16 pixels a line at
// 11 pixels, where DejaVu Sans takes 13), and a window that places its texts in fixed pixel heights
// cuts them there. The font is the DejaVu Sans that scripts/setup installs, its ascent and descent
// stretched, under a family name of its own; it answers for a family only where the machine has no
// font of that name. Main thread.

#include <QString>
#include <QStringList>

class TTallFont {
public:
    // As tall as those fonts: ascent and descent a quarter taller than DejaVu Sans's.
    static constexpr double LikeTallerFonts = 1.25;

    // Registers the font, its ascent and descent Stretch times DejaVu Sans's, and lets it answer for
    // each of Families.
    TTallFont(const QStringList& Families, double Stretch);
    // Takes both back.
    ~TTallFont();
    TTallFont(const TTallFont&) = delete;
    TTallFont& operator=(const TTallFont&) = delete;

    // False when the font could not be made (the DejaVu Sans file is missing).
    bool Installed() const { return FId >= 0; }
    static QString Family();

private:
    QStringList FFamilies;
    int FId = -1;
};
