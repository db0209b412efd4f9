// The host's selection lists on the terminal: the rows of one record class, numbered, and the
// user's pick by number.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace QMHost {

// Lists the rows of the class (id and its text fields) on out and reads the pick from in: a row's
// number picks it, 0 none; Enter alone takes the first row, as does the unattended mode without
// asking; the end of the input cancels the list (none). Gives the row's id, 0 for none.
std::int64_t SelectRecord(int classNo, bool unattended, std::istream& in, std::ostream& out);

}  // namespace QMHost
