// The host's record-object service, as far as the add-in reads rows through a cursor: rows
// of host classes held in memory, each a set of named fields; cursors walk the rows of one
// class in insertion order.
#pragma once

#include <map>
#include <string>

#include "platform/rtl/Strings.h"

namespace QMHost {

class CHost;

// Field name -> value; integers are given as their decimal text.
using CRow = std::map<std::u16string, UnicodeString>;

// Appends a row to a class; rows live for the process (tests clear them).
void AddRow(int classNo, const CRow& row);
void ClearRows();

// Offers "_CRoDatabase", "_CRoCursor", "_ARoObject" and "_CRoObjectDef" functions.
void OfferRecordObjectFunctions(CHost& host);

}  // namespace QMHost
