// The host's selection lists on the terminal: the rows of one record class, numbered, and the
// user's pick by number.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace QMHost {

// Lists the rows of the class on out, each with the fields that tell the rows apart (a facility's
// number, designation, customer and place; a customer's number, name and place), and reads the
// pick from in: a row's number picks it, 0 none (the question says what the add-in then does: a
// new facility, or the import cancelled at the customers), Enter alone the first row; anything else is
// answered with a hint and the question again. The unattended mode takes the first row without
// asking; the end of the input cancels the list (none). echo writes each answer after the
// question, for input that no terminal echoes. A row picked that another program deleted while
// the question waited is told as such, and the list shown again as it stands; inside a transaction
// the pick takes the write lock first (CRoStore::TakeWriteLock), so that the row given stays, and
// lets it go again where the row is gone and the transaction held none before, so that no lock is
// held while the list asks again. A list without rows gives none, and empty is set: at the
// customers it says that the database holds none, and how to add one. The words follow UiLanguage.
// Gives the row's id, 0 for none.
std::int64_t SelectRecord(int classNo, bool unattended, std::istream& in, std::ostream& out, bool echo = false,
                          bool* empty = nullptr);

}  // namespace QMHost
