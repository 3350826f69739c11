#pragma once
// Threads whose form depends on the platform. Implemented once per platform backend
// (platform/linux/threads.cpp).
#include <cstddef>
#include <functional>

namespace orlune {

// Runs the job on a new thread with a stack of the given size and waits until it has ended.
// False when the thread cannot be created (the job did not run).
bool runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& job);

}  // namespace orlune
