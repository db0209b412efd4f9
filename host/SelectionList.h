// The host's selection lists on the terminal: the rows of one record class, numbered, and the
// user's pick by number.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>

namespace QMHost {

// Lists the rows of the class on out, each after its place in the list, with the fields that tell
// the rows apart (a facility's number, designation, customer with its number and place, and the
// facility's own place; a customer's number, name and place; the head names them so, and the place
// "row", so that no word stands for two numbers), each row on one line. A customer without a name
// shows its short name; customers of one name in one town show their streets with the place where
// the streets differ, and there alone. Rows that would still read alike to the eye (Unicode::AsSeen)
// end with their record numbers. A row whose id the add-in cannot take (none, or no whole number) or
// reads as no choice (0) is not offered: a line after the list says why and what to do. Text stored
// in code page 1252 reads as written (Sqlite::Statement::ColumnText16). Reads the pick from in: a row's place
// picks it, 0 none (the question says what the add-in then does: a new facility, or the import
// cancelled at the customers), Enter alone the first row; a CR before the line end counts for
// nothing, and anything else is answered with a hint and the question again. A facility without a customer (none
// named, or one deleted) says so in place of the customer's name and stands after the others: Enter
// picks the first row that has a customer, and none (a new facility) where no row has one. The
// unattended mode takes what Enter would without asking; the end of the input cancels the list
// (none). echo writes each answer after the question, for input that no terminal echoes. A row
// picked that another program deleted while the question waited is told as such, and the list
// shown again as it stands; inside a transaction the pick takes the write lock first
// (CRoStore::TakeWriteLock), so that the row given stays, and lets it go again where the row is gone
// and the transaction held none before, so that no lock is held while the list asks again. A list
// without rows gives none, and empty is set: at the customers it says that the database holds none,
// and how to add one. Answers in UTF-16 or UTF-32 end the input, their form named as the dialogs name it
// (ReadAnswerLine, which asks waiting whether a byte waits on the input). The words follow UiLanguage.
// Gives the row's id, 0 for none.
std::int64_t SelectRecord(int classNo, bool unattended, std::istream& in, std::ostream& out, bool echo = false,
                          bool* empty = nullptr, const std::function<bool()>& waiting = {});

}  // namespace QMHost
