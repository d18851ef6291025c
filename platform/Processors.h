#pragma once

// The cores this process may run on, which a container, taskset or job object may make fewer
// than the machine's; at least 1.
int UsableCoreCount();
