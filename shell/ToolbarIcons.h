#pragma once
// The pictures of the main window's toolbar buttons, drawn here in code. Main thread (they are pixmaps).

#include <QIcon>

enum class TToolbarGlyph {
    Play,           // the visible range
    PlaySegment,    // the selected segment
    PlaySelection,  // the selection
    Loop,           // the loop region
    LoopSelection,  // the selection, looped
    Stop,
    Record,
    Open,
    SaveSegments,
    ZoomAll,
    ControlPanel,
    Transfer,
    StripSilence,
    CDExtract,
    SelectRegion,   // the region tool: an I-beam over a shaded span
};

QIcon ToolbarGlyph(TToolbarGlyph Glyph);
