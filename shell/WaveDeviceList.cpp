/*
 * Builds the entries of the wave device lists from the devices' product names, which it reads from
 * the platform's output and input device capabilities.
 */
#include "shell/WaveDeviceList.h"

#include "platform/wavedev/WaveDevices.h"

QStringList DeviceListItems(int Count, const std::function<QString(int Device)>& ProductName)
{
    if (Count <= 0)
        return {QStringLiteral("No devices found")};
    QStringList Items;
    // Counting from WAVE_MAPPER puts the mapper's name first; with WAVE_MAPPER at -1, a Count of 3
    // gives four entries.
    for (int Device = plat::WAVE_MAPPER; Device < Count; ++Device)
        Items << ProductName(Device);
    return Items;
}

QString WaveOutputProductName(int Device)
{
    plat::WaveDevCaps Caps;
    plat::WaveOutGetDevCaps(Device, Caps);
    return Caps.productName;
}

QString WaveInputProductName(int Device)
{
    plat::WaveDevCaps Caps;
    plat::WaveInGetDevCaps(Device, Caps);
    return Caps.productName;
}
