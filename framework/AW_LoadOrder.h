// What the add-in registers at load, as one ordered list: export keys, registered classes,
// meta modules and the global add-in object, unit by unit in link order.
#pragma once

namespace AW {

// Runs the list once per process (later calls do nothing).
void RunLoadRegistrations();

namespace Testing {
// Back to the state before load: no link, no export map, no registry, no host functions
// cached, no add-in object or meta modules, no test seam set; RunLoadRegistrations runs again
// afterwards. Every test program calls it after each test.
void ResetProcessState();
}  // namespace Testing

}  // namespace AW
