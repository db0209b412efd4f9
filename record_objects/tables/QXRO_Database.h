// The add-in's typed database object: it makes the typed table object for a class number
// whenever the host needs an add-in object for one of its rows or containers.
#pragma once

#include <cstdint>

#include "record_objects/AW_RO_Record.h"

namespace QXRO {

class AwCDatabase : public AW::CRoDatabase {
public:
    // 0 links a new host database object.
    explicit AwCDatabase(AW::TLinkHandle handle);
    ~AwCDatabase() override;

    // A new object of the class with that number; none for a number without a class.
    AW::ARoObject* NewRoObject(int classNo) override;
};

// Registers "QXRO::AwCDatabase" with its factory, for the handshake.
void RegisterDatabaseClass();

}  // namespace QXRO
