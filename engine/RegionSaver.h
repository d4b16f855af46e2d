#pragma once
// Save Region Defined In Loop: the sound between LoopStart and LoopEnd, both taken down to a multiple
// of 4 bytes (mono documents too), as one file of the document's channels. Contract of use:
// engine/SaveThread.h; the completion sets the save dialog's folder from the written name.

#include "engine/SaveThread.h"

class ttsregion : public TSaveThread {
protected:
    void Save() override;
};
