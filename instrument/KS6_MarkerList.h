// The instrument's marker list, read over the download requests.
#pragma once

#include "instrument/KS6_Marker.h"

namespace KS6 {
class CDriver;
}

// Asks the instrument on the driver's open port for its letters, then per letter for the number of
// tests and the marker text: 1 + 2n requests, each sent once. A failed letter request gives an
// empty list, and listRead (when given) false, so that the caller can tell it from an instrument
// without markers; a failed count or text request leaves that field 0 or empty. Port failures pass on.
CMarkerList ReadMarkerList(KS6::CDriver& driver, bool* listRead = nullptr);
