// The add-in's database object and the task kinds of the host database (class 273).
#pragma once

#include <cstdint>

#include "record_objects/AW_RO_Record.h"

namespace QXRO {

enum EClass : int { eCEI_TaskKind = 273 };

class AwCDatabase : public AW::CRoDatabase {
public:
    // 0 links a new host database object.
    explicit AwCDatabase(AW::TLinkHandle handle) : AW::CRoDatabase(handle, true) {}
};

class AwATaskKind {
public:
    static UnicodeString Get_F_DSGN(AW::ARoObject& record);
};

class AwCEI_TaskKind : public AwATaskKind {
public:
    static std::int32_t Get_F_CATEGORY(AW::ARoObject& record);
};

// Registered class "QXRO::AwCDatabase".
void RegisterDatabaseClass();

}  // namespace QXRO
