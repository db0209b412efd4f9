// The instrument's marker list, read over the download requests.
#pragma once

#include "instrument/KS6_Marker.h"

namespace KS6 {
class CDriver;
}

// Asks the instrument on the driver's open port for its letters, then per letter for the number of
// tests and the marker text: 1 + 2n requests, each sent once. A failed letter request gives an
// empty list, and listRead (when given) false, so that the caller can tell it from an instrument
// without markers. A failed count request leaves the count unknown (CMarker::kUnknownCount), a failed
// text request the text empty; the traffic log names each. Port failures pass on.
CMarkerList ReadMarkerList(KS6::CDriver& driver, bool* listRead = nullptr);
