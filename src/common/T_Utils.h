#pragma once
// Message-pumping waits: the only ways the program waits for the device.

#include <functional>

class TRuntime;

// Handles messages until ms have passed or flag is true; at least one pass.
void WaitForFlag(int ms, const bool& flag);
void WaitForFlag(TRuntime& rt, int ms, const bool& flag);
// As WaitForFlag, calling callback(data) at the start of every pass.
void WaitForFlagPolling(int ms, const bool& flag, void (*callback)(void*), void* data);
void WaitForFlagPolling(TRuntime& rt, int ms, const bool& flag,
                        const std::function<void()>& callback);
// A pumping delay without a flag.
void PumpDelay(int ms);
void PumpDelay(TRuntime& rt, int ms);
