/*
 * Builds and reads the device combo boxes: each item's data is its device index, so the choice is
 * read from the data rather than the text, and a lone placeholder carrying -1 marks an empty list.
 */
#include "sampler/ui/ProfileDeviceList.h"

#include <QComboBox>
#include <QSignalBlocker>

const QString NoDevicesFoundText = QStringLiteral("No devices found");

void FillDeviceList(QComboBox& List, const QStringList& Names, int Current)
{
    const QSignalBlocker Quiet(&List);
    List.clear();
    for (qsizetype I = 0; I < Names.size(); ++I)
        List.addItem(Names[I], int(I));
    if (Names.isEmpty())
        List.addItem(NoDevicesFoundText, -1);
    // An out-of-range Current, such as -1, or 5 with three names, falls back to the first item;
    // with no names that is the placeholder.
    List.setCurrentIndex(Current >= 0 && Current < Names.size() ? Current : 0);
}

int ChosenDevice(const QComboBox& List)
{
    return List.currentIndex() < 0 ? -1 : List.currentData().toInt();
}

int DeviceCount(const QComboBox& List)
{
    return List.count() == 1 && List.itemData(0).toInt() < 0 ? 0 : List.count();
}

bool MidiPortsChosen(const TSamplerTypeInfo& Type, const QComboBox& Input, const QComboBox& Output)
{
    return (!Type.UsesMidiOutput || ChosenDevice(Output) >= 0) && (!Type.UsesMidiInput || ChosenDevice(Input) >= 0);
}

QString MissingMidiPortsText(const TSamplerTypeInfo& Type)
{
    return QStringLiteral("No MIDI ports found: this protocol needs a MIDI output%1.")
        .arg(Type.UsesMidiInput ? QStringLiteral(" and a MIDI input") : QString());
}
