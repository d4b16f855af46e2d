#pragma once
// The entries of the wave device lists that the Preferences dialog and the configuration wizard fill:
// the wave mapper first, then every device by number, each by its product name.

#include <QString>
#include <QStringList>

#include <functional>

// The items of a device list: the product names of devices -1 (the wave mapper) to Count - 1 as
// ProductName gives them, or "No devices found" alone when Count is 0.
QStringList DeviceListItems(int Count, const std::function<QString(int Device)>& ProductName);

// The product name the sound system gives wave output (input) Device; empty when it has none.
QString WaveOutputProductName(int Device);
QString WaveInputProductName(int Device);
