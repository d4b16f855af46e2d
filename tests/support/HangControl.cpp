/*
 * Loads the plug-in library, looks up its three hang functions under Prefix, records the count of
 * entries so far and arms the hang. A watchdog thread releases the hang after 10 s unless the
 * destructor sets FEnded first; the destructor releases it in any case.
 */
#include "tests/support/HangControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <dlfcn.h>

THangControl::THangControl(const char* Library, const char* Prefix)
    : FLibrary(dlopen(Library, RTLD_NOW | RTLD_LOCAL))
{
    EXPECT_TRUE(FLibrary) << dlerror();
    const auto Find = [&](const char* Name) {
        return FLibrary ? dlsym(FLibrary, (std::string(Prefix) + Name).c_str()) : nullptr;
    };
    FArm = reinterpret_cast<void (*)()>(Find("_arm_hang"));
    FRelease = reinterpret_cast<void (*)()>(Find("_release_hang"));
    FEntered = reinterpret_cast<int (*)()>(Find("_hang_entered"));
    EXPECT_TRUE(FArm && FRelease && FEntered);
    if (FEntered)
        FEnteredBefore = FEntered();
    if (FArm)
        FArm();
    // The predicate form of wait_for ignores spurious wake-ups and returns false only when 10 s
    // pass with FEnded still unset, so only a timeout releases the hang here.
    FWatchdog = std::thread([this] {
        std::unique_lock<std::mutex> Guard(FLock);
        if (!FChanged.wait_for(Guard, std::chrono::seconds(10), [this] { return FEnded; }))
            Release();
    });
}

THangControl::~THangControl()
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FEnded = true;
    }
    FChanged.notify_all();
    // Joined before Release and dlclose, so the watchdog never calls into a library that has been
    // unloaded.
    FWatchdog.join();
    Release();
    if (FLibrary)
        dlclose(FLibrary);
}

void THangControl::Release()
{
    FReleased = true;
    if (FRelease)
        FRelease();
}
