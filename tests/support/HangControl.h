#pragma once
// The hang of a hostile test plug-in (its library's Prefix_arm_hang, Prefix_release_hang and
// Prefix_hang_entered), armed while this object lives. It is let go when the object goes, or by a
// watchdog after 10 s, so that a main thread caught in the hang fails its test instead of waiting for
// ever.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class THangControl {
public:
    THangControl(const char* Library, const char* Prefix);
    ~THangControl();
    THangControl(const THangControl&) = delete;
    THangControl& operator=(const THangControl&) = delete;

    // Calls that have entered the hang since this object was made.
    int Entered() const { return FEntered ? FEntered() - FEnteredBefore : 0; }
    void Release();
    bool Released() const { return FReleased; }

private:
    void* FLibrary;
    void (*FArm)() = nullptr;
    void (*FRelease)() = nullptr;
    int (*FEntered)() = nullptr;
    int FEnteredBefore = 0;
    std::atomic<bool> FReleased{false};
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FEnded = false;
    std::thread FWatchdog;
};
