// Why the database failed, as the user reads it: the true cause, whose a file is and what to do.
#pragma once

#include <string>

#include "platform/sqlite/Sqlite.h"

namespace QMHost {

// A file the database needs that its permissions keep this account out of, named (the database by the
// line already), with what this account may not do there, whose it is and what to do. A folder where
// the database is still to be made (making) keeps it from being made, else a journal.
std::string KeptOutReason(const Sqlite::CKeptOut& out, const std::string& path, bool making = false);

// Why the database at path failed (EStoreFailure), as it was opened or once it is open.
std::string DatabaseReason(const Sqlite::Error& error, const std::string& path, bool opening);

}  // namespace QMHost
