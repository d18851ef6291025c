#pragma once

// The cores this process may run on, which a container, taskset or job object may make fewer
// than the machine's; at least 1.
int UsableCoreCount();

// Lets the calling thread give way to the window's thread. On Linux, threads it starts later
// inherit the lower priority; on Windows, Windows raises the foreground window's thread instead.
void YieldToInteractiveThreads();
