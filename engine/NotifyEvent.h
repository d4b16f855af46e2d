#pragma once
// The event type of the engine's components: a handler called with the object that raised it.
// The shell declares the same alias for its continuations, so one handler type fits both.

#include <functional>

class QObject;

using TNotifyEvent = std::function<void(QObject* Sender)>;
