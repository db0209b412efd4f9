// The add-in's version resource, compiled into the library as data.
#pragma once

namespace KS6 {

// Hands the version resource to the Win32 layer for the module that holds this code.
void RegisterVersionResource();

}  // namespace KS6
