#include "sampler/AkaiS2000Driver.h"

TAkaiS2000Driver::TAkaiS2000Driver(QObject* Owner)
    : TUnavailableDriver(QStringLiteral("The Akai S2000 driver"), Owner)
{
}
