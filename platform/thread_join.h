// How a thread waits for a worker to end.
#pragma once

#include <thread>

// Waits until worker has ended, then joins it. On Windows the waiting thread
// keeps handling the messages that other threads send to it (and only those)
// while it waits: a worker that sends to one of its windows, or shows a
// message box it owns, needs that thread to answer before it can go on.
// Posted messages, input and timers stay queued.
void JoinWorker(std::thread& worker);
