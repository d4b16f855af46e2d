/*
 * Stores a profile under a name in the registry and returns that name's position in the caller's
 * list.
 */
#include "sampler/ui/ProfileNameDialog.h"

#include "platform/registry/Registry.h"

int WriP(const QString& Key, const QString& Name, const TSamplerProfile& Profile, const QStringList& Names)
{
    plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
    if (!Registry.OpenKey(Key, false))
        return 0;
    // A name not yet stored goes after the last listed one: with three names listed, it gets index
    // 3.
    int Index = static_cast<int>(Names.size());
    if (Registry.ValueExists(Name)) {
        // Value names compare without case, as the registry compares them.
        Index = 0;
        for (int I = 0; I < Names.size(); ++I)
            if (Names[I].compare(Name, Qt::CaseInsensitive) == 0) {
                Index = I;
                break;
            }
    }
    Registry.WriteBinaryData(Name, Profile.ToBytes());
    return Index;
}
