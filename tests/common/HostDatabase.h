// A host database in the test's own scratch folder, current for the host's record-object
// functions while it lives; the record objects the host made are released when it goes. Query
// reads the file the way a user's sqlite3 shell would, each row as its columns' texts.
#pragma once

#include <string>
#include <vector>

#include "host/HostSchema.h"
#include "host/RecordObjects.h"
#include "host/RoStore.h"
#include "platform/rtl/Strings.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"

namespace ks6test {

class HostDatabase {
public:
    explicit HostDatabase(bool seed = true) : HostDatabase(QMHost::CSchema::Builtin(), seed) {}
    // Over a schema of the test's own (which must outlive the database); no seed rows.
    HostDatabase(const QMHost::CSchema& schema, bool seed)
        : fFolder("qmhost-db-"), fStore(fFolder / "qmhost.db", schema, seed) {}
    ~HostDatabase() { QMHost::ReleaseRecordObjects(); }

    QMHost::CRoStore& Store() { return fStore; }
    std::string Path() const { return fStore.Path(); }

    std::vector<std::vector<std::string>> Query(const std::string& sql) const { return SqlRows(fStore.Path(), sql); }
    // Every row of every table, for comparing the whole database.
    std::vector<std::vector<std::string>> Everything() const { return SqlEveryRow(fStore.Path()); }

private:
    TempFolder fFolder;
    QMHost::CRoStore fStore;
};

}  // namespace ks6test
