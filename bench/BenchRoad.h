// What the benchmarks share: the add-in linked to the stand-in host in a data folder of its own,
// with a scripted user, and stores of n tests built from the sample store.
#pragma once

#include <filesystem>
#include <vector>

#include "host/HostStandIn.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/FrontEnd.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "simulator/Store.h"

namespace bench {

// One marker with n tests, the sample store's tests taken in turn; numbers skip a zero low byte,
// which the add-in cannot ask for.
Sim::Store StoreOf(unsigned n);

// The header and data records of a store's tests, as a download keeps them for the cache.
struct CacheRecords {
    std::vector<AnsiString> headers, data;
};
CacheRecords CacheRecordsOf(const Sim::Store& store);
// Writes the cache pair a download of the store's tests leaves into the folder.
void WriteCachePair(const std::filesystem::path& folder, const Sim::Store& store);

// The add-in linked to the stand-in host, with its data folder (drive C:) in a fresh folder and
// no serial ports but the simulator's: the detection finds it as the only one. The user confirms
// the hint and takes every marker.
class Road {
public:
    Road();
    ~Road();
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;
    // A fresh folder of the bench's own.
    std::filesystem::path Folder(const std::string& name) const;
    // A copy of the cache folder as the last download left it.
    std::filesystem::path Keep(unsigned n) const;
    // The traffic log so far: it is written as in a real import.
    std::uintmax_t LogBytes() const;
    Vcl::ScriptedFrontEnd& User() { return user_; }

private:
    std::filesystem::path root_;
    QMHost::CHost host_;
    Vcl::ScriptedFrontEnd user_;
    Vcl::FrontEndScope scope_{user_};
};

// The one road of the process: the link to the host is process-wide.
Road& TheRoad();

}  // namespace bench
