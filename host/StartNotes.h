// The start's notes on what it found in the data folder: what is not this account's, and saves written
// in place that were cut off midway.
#pragma once

#include <ostream>
#include <string>

#include "host/HomeFolder.h"
#include "platform/posix/Strays.h"
#include "platform/win32/FileApi.h"

namespace QMHost {

// What became of the copy aside that a save written in place left where it was cut off midway, told.
void TellCopyAside(const std::string& file, const std::string& copy, Win32::ECopyAside what, DWORD why,
                   std::ostream& errors);

// Tells what the look found in the data folder home that is not this account's (root's, and the
// account's own in groups it is not in), all together, with the one command that mends them all
// (Win32::StrayMendCommand). False where the start ends: where a file of root's that the start or the
// add-in uses keeps this account out (with onlyWhereItEnds, as a folder could not be made, a folder of
// root's too); the start goes on where none does, and a folder of root's then stops only what cannot be
// made in it, told by its own line (with onlyWhereItEnds, nothing is told then).
bool TellStrays(const Posix::CStrays& strays, const CMadeAtStart& made, const std::string& home, std::ostream& errors,
                bool onlyWhereItEnds = false);

}  // namespace QMHost
