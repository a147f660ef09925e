#include "platform/thread_join.h"

void JoinWorker(std::thread& worker) { worker.join(); }
