#include "sampler/SmdiDriver.h"

TSMIDIDriver::TSMIDIDriver(QObject* Owner)
    : TUnavailableDriver(QStringLiteral("The SMDI driver"), Owner)
{
}
