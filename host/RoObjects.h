// The service's record objects and their rows: one object per stored row and per container of a
// database, rows read on first use, changes written on save, and records not stored yet.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "host/RoService.h"

namespace QMHost {
namespace Ro {

// The record object behind a handle; the host's exception when it stands for no row.
CRecord& Record(TLinkHandle handle);
// Reads the record's row (or its owner, for a container) unless it has.
void Load(CRecord& record);
// A field of the record, its row read; the record through owner when asked.
CValue& Field(TLinkHandle handle, Int field, CRecord** owner = nullptr);
EFieldType FieldType(const CRecord& record, Int field);
// A field takes a value; only another value than it holds is a change to save (a new row is
// stored whole).
void Change(CRecord& record, int field, CValue value);
void Save(TLinkHandle handle);

// The add-in's typed object for a row of the class: made by the add-in's database, or by the
// plain record or container class when the database makes none.
TLinkHandle MakeObject(TLinkHandle database, int classNo);
// The add-in's object of a record, handed to the add-in.
void* ObjectOf(TLinkHandle handle);
// The object of a stored row and of the container a row owns, made once per database.
TLinkHandle RowObject(TLinkHandle database, int cls, std::int64_t rowid);
TLinkHandle ContainerObject(TLinkHandle database, int cls, std::int64_t owner);
// Records of the database that are not stored yet, in the order they were made.
std::vector<TLinkHandle> NewRecords(TLinkHandle database, int cls);

// The service forgets a record object: its row or container finds a new object next time.
void ForgetRecord(TLinkHandle handle);
// Rows of stored records are read again on their next use; unsaved changes stay unless dropped.
void ForgetLoadedRows(bool dropChanges);

}  // namespace Ro
}  // namespace QMHost
