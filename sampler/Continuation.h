#pragma once
// The continuations a sampler driver is handed: a procedure without arguments, and the receive done
// procedure (channels, rate in Hz, length in bytes; all three 0 when nothing arrived).
//
// A continuation runs at most once: copies share one "called" mark, and every call after the first
// (from any copy, on any thread) does nothing. Drivers may therefore keep a copy for an error path and
// another for the normal end without risking a second run. An empty continuation ("none") is
// accepted and calling it does nothing. Calling is thread-safe; what the procedure itself touches is
// the caller's affair (dialog continuations hand their widget work to the main thread).

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <typename... TArgs>
class TOnceProcedure {
public:
    TOnceProcedure() = default;
    TOnceProcedure(std::nullptr_t) {}
    template <typename F,
              typename = std::enable_if_t<std::is_invocable_v<F&, TArgs...> &&
                                          !std::is_same_v<std::decay_t<F>, TOnceProcedure>>>
    TOnceProcedure(F&& Procedure)
        : FProcedure(std::forward<F>(Procedure))
        , FCalled(std::make_shared<std::atomic<bool>>(false))
    {
        if (!FProcedure)
            FCalled.reset();
    }

    // True when a procedure was given (it may already have run).
    explicit operator bool() const { return static_cast<bool>(FProcedure); }
    // True once any copy has been called.
    bool Called() const { return FCalled && FCalled->load(); }

    // Runs the procedure unless it already ran; true when this call ran it.
    bool operator()(TArgs... Args) const
    {
        if (!FProcedure || FCalled->exchange(true))
            return false;
        FProcedure(Args...);
        return true;
    }

private:
    std::function<void(TArgs...)> FProcedure;
    std::shared_ptr<std::atomic<bool>> FCalled;
};

// The continuation of PrepareLink and ListSamples, and a batch's next and error steps.
using TContinuation = TOnceProcedure<>;
// The done procedure of ReceiveSample: channels, rate in Hz, length in bytes.
using TReceiveDone = TOnceProcedure<quint8, quint32, qint32>;
