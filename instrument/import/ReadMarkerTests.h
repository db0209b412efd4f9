// Test import of one marker: download every test stored under it and decode it.
#pragma once

#include "instrument/KS6_Driver.h"
#include "instrument/KS6_Marker.h"
#include "instrument/import/DecodeStoredTest.h"
#include "measurements/CMeasure.h"

// The marker's tests in the order of its test-number list, appended to `tests` as they arrive. A
// test whose header or data request fails, or whose header has no first text or is too short for the
// fields the dispatch goes by, is left out: it counts in the driver's SkippedTests, stands in its
// LeftOut, and the traffic log names it by number and marker. A test-number list that cannot be read
// loses the marker: it counts in LostMarkers, its test count in SkippedTests, it stands once in
// LeftOut (as a whole marker), and the log names it. The data records are decoded by `decode`; a test
// whose data record cannot be decoded keeps its name and header, and the failure goes to the traffic
// log. A data record shorter than its layout reads is decoded as it arrived, and the log alone gives
// its length and the length its layout reads. Each test that arrives whole has its two raw records
// appended to the driver's lists, and a step and a count on the progress form's phase, whose
// maximum is the number of tests asked for. Any exception (a port failure) keeps in `tests` what
// arrived, leaves out the rest of the marker (the whole marker before its list came) as above,
// finishes the progress form and passes on.
void ReadMarkerTests(KS6::CDriver& driver, CMarker marker, CMeasureList& tests,
                     DataRecordDecoder decode = DecodeDataRecord);
// The same as a list of its own; an exception drops it.
CMeasureList ReadMarkerTests(KS6::CDriver& driver, CMarker marker);
