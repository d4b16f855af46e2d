#include "sampler/SampleDumpDriver.h"

TSDSDriver::TSDSDriver(QObject* Owner)
    : TUnavailableDriver(QStringLiteral("The MIDI Sample Dump driver"), Owner)
{
}
