// The add-in linked to the stand-in host, whose record objects live in a SQLite database in the
// test's scratch folder, and the add-in's typed database object on it.
#pragma once

#include <memory>
#include <optional>

#include "record_objects/tables/QXRO_Database.h"
#include "tests/common/HostDatabase.h"
#include "tests/framework/LinkFixture.h"

class TableFixture : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        Link();
        hostDatabase.emplace();
        database = std::make_unique<QXRO::AwCDatabase>(0);
        host.ClearCalls();
    }
    // The host releases the objects it holds while the add-in is still linked.
    void TearDown() override {
        database.reset();
        hostDatabase.reset();
        LinkFixture::TearDown();
    }

    std::optional<ks6test::HostDatabase> hostDatabase;
    std::unique_ptr<QXRO::AwCDatabase> database;
};
