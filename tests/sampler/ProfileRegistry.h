#pragma once
// The sampler profiles key of the test's registry, and raw values written under it by hand.

#include "platform/registry/Registry.h"
#include "sampler/SamplerProfile.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

inline const QString SamplerProfilesKey = QString::fromUtf16(OstrelSamplerProfilesKey);

inline void StoreProfileValue(const QString& Name, const QByteArray& Bytes)
{
    plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Registry.OpenKey(SamplerProfilesKey, true));
    Registry.WriteBinaryData(Name, Bytes);
}
