#pragma once
// The Yamaha keymap writers of the SMDI driver's MapSamples: after a run of samples went to a Yamaha
// sampler over SCSI, they put each sample on its keys over MIDI out.
//   A3000, A4000, A5000 (types 2, 6, 7): per sample the four parameter changes (name, root, high and
//     low key), then the map bulk dump. The names are those the sampler gave the samples, found among
//     the names a listing collected (exact match first, then the last name containing ours).
//   EX (type 3): one EX bulk dump.
// Keys follow the keymap rule (KeymapRule.h) from the base note and note step.
//
// WriteYamahaKeymap runs on the main thread (the output port's Open and Close need it) and ends the
// map exactly once, also when it refuses or fails: a failure is recorded through Links.Fail (the
// driver's flag and text) before the end. The end: A-series outside a batch signals the completion
// event and shows "Inactive"; in a batch (either writer) Done is called when given. The port is closed
// on every path that opened it. Before the port is opened the map is refused when it was aborted, the
// device id does not fit a device nibble (1 to 15), the keys leave 0..127 or an EX map has more than
// 127 samples.

#include "sampler/SamplerClass.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class TMidiOutput;
class TStatusPanel;

// The status text while an A-series map is made: from the listing pass that collects the names on.
extern const QString MappingSamplesText;

struct TYamahaMapJob {
    quint8 SamplerType = 0;       // 2, 3, 6 or 7; any other maps nothing
    quint8 DeviceId = 1;          // the profile's system-exclusive device id
    int OutputDevice = 0;         // the profile's MIDI output device
    TMapSamplesArgs Map;          // as MapSamples got them
    bool Batch = false;           // the last SendSample was a batch send
    QStringList SentNames;        // batch: the names of the samples sent, in order
    QStringList CollectedNames;   // A-series: the names the listing collected
};

struct TYamahaMapLinks {
    TMidiOutput* Output = nullptr;
    TStatusPanel* Panel = nullptr;
    std::shared_ptr<TCompletionEvent> Event;
    const std::atomic<bool>* Aborted = nullptr;
    std::function<void(const QString& ErrorText)> Fail;
};

// True when the map went out whole (or there was nothing to map).
bool WriteYamahaKeymap(const TYamahaMapJob& Job, const TYamahaMapLinks& Links);

// The collected name that stands for Name: an exact match (blanks trimmed) among all of them, else
// the last one that contains Name, else Name itself.
QString MatchCollectedName(const QString& Name, const QStringList& Collected);

extern const QString KeymapTransferErrorText;
extern const QString KeymapNotesErrorText;
extern const QString KeymapDeviceIdErrorText;
