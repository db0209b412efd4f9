#include "BTL/BTL_VersionInfo.h"

// Libraries built for this platform carry no version resource, so there is nothing to read;
// the add-in's own object supplies its texts instead.
bool ReadFileVersionInfo(const UnicodeString&, BTL::CVersionInfo&) { return false; }
