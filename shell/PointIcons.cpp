/*
 * Builds the wave view's three point icons from text pictures, one character for each pixel.
 * IconFromRows turns each row into pixels through PixelColour, and each icon function hands it its
 * sixteen rows. Each call makes a new QImage, and nothing is cached.
 */
#include "shell/PointIcons.h"

#include <array>

namespace {

using TIconRows = std::array<const char*, PointIconHeight>;

// 'k' gives black, 'g' green, 'y' yellow and 'r' red. Any other character, '.' among them, gives
// alpha 0, which is a transparent pixel.
QRgb PixelColour(char Key)
{
    switch (Key) {
    case 'k':
        return qRgba(0, 0, 0, 255);
    case 'g':
        return qRgba(0, 192, 0, 255);
    case 'y':
        return qRgba(255, 224, 0, 255);
    case 'r':
        return qRgba(224, 0, 0, 255);
    default:
        return qRgba(0, 0, 0, 0);
    }
}

// Reads Rows[Y][X] for every pixel, so each row string must hold at least PointIconWidth
// characters (the rows here hold exactly 15). Format_ARGB32 keeps the alpha 0 of the transparent
// pixels.
QImage IconFromRows(const TIconRows& Rows)
{
    QImage Icon(PointIconWidth, PointIconHeight, QImage::Format_ARGB32);
    for (int Y = 0; Y < PointIconHeight; ++Y) {
        for (int X = 0; X < PointIconWidth; ++X)
            Icon.setPixel(X, Y, PixelColour(Rows[Y][X]));
    }
    return Icon;
}

}  // namespace

QImage SegmentBoundaryIcon()
{
    // Rows run top to bottom, and the list must give all PointIconHeight of them: with fewer, the
    // std::array fills the rest with null pointers that IconFromRows would read, and with more it
    // does not compile.
    return IconFromRows({
        "...............",
        "...............",
        "...............",
        "...............",
        "...............",
        "...............",
        "kk.............",
        "kgkk...........",
        "kgggkk.........",
        "kgggggkk.......",
        "kgggggggkk.....",
        "kgggggkk.......",
        "kgggkk.........",
        "kgkk...........",
        "kk.............",
        "k..............",
    });
}

QImage LockedPointIcon()
{
    // One character per pixel, keyed as in PixelColour.
    return IconFromRows({
        "...............",
        "...............",
        "...............",
        "....kkkkk......",
        "...k.....k.....",
        "..k.......k....",
        "..k.......k....",
        "..k.......k....",
        ".kkkkkkkkkkk...",
        ".kyyyyyyyyyk...",
        ".kyyyykyyyyk...",
        ".kyyykkkyyyk...",
        ".kyyyykyyyyk...",
        ".kyyyykyyyyk...",
        ".kyyyyyyyyyk...",
        ".kkkkkkkkkkk...",
    });
}

QImage DisabledPointIcon()
{
    // The same row rule holds here: 16 strings of at least 15 characters.
    return IconFromRows({
        "...............",
        "...............",
        "...............",
        "....kkkkkkk....",
        "...k.......k...",
        "..k.rr...rr.k..",
        "..k..rr.rr..k..",
        "..k...rrr...k..",
        "..k...rrr...k..",
        "..k..rr.rr..k..",
        "..k.rr...rr.k..",
        "...k.......k...",
        "....kkkkkkk....",
        "...............",
        "...............",
        "...............",
    });
}
