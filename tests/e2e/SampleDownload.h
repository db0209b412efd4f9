// The last download of the whole sample store, as a download leaves it: the records of every test
// and the instrument's identity, written as the cache pair of a home for qmhost.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "framework/user/AWU_FileDataStream.h"
#include "instrument/KS6_DownloadCache.h"
#include "platform/win32/FilePaths.h"
#include "simulator/Store.h"

namespace ks6test {

struct CSampleDownload {
    CSampleDownload() {
        const Sim::Store store = Sim::LoadStore(std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json");
        for (const Sim::Marker& marker : store.markers)
            for (const Sim::StoredTest& test : marker.tests) {
                headers.push_back(AnsiString(test.header));
                data.push_back(AnsiString(test.data));
            }
        identity.Maker = u"Brannoc Instruments";
        identity.Type = UnicodeString::FromUtf8(store.identity.model);
        identity.SerialNo = UnicodeString::FromUtf8(store.identity.serial);
        identity.Firmware = UnicodeString::FromUtf8(store.identity.firmware);
    }

    // The cache folder of the home holds the pair, and the settings look for the instrument on COM3
    // only; with replay, its imports replay the pair.
    void WriteHome(const std::filesystem::path& home, bool replay) const {
        std::filesystem::create_directories(home / "UserData/Ini");
        std::ofstream(home / "UserData/Ini/ks6addin.ini", std::ios::binary)
            << "[COMMUNICATION]\r\nUsed port=2\r\n"
            << (replay ? "[IMPORT]\r\nData file mode=from\r\n" : "");
        const std::filesystem::path cache = CacheFolder(home);
        std::filesystem::create_directories(cache);
        KS6::WriteDownloadCache(Win32::WindowsPath(cache.string()) + u"\\", identity, headers, data);
    }
    static std::filesystem::path CacheFolder(const std::filesystem::path& home) {
        return home / "UserData/Temp/KESTA_6XX-VELTRONA";
    }

    std::vector<AnsiString> headers, data;
    AWU::CTestDevInfo identity;
};

// The support package's place in a home for qmhost: the desktop of the login qmhost takes from the
// environment, else from the password database.
inline std::string SupportPackageName() {
    for (const char* name : {"USER", "LOGNAME"})
        if (const char* value = std::getenv(name); value && *value)
            return std::string("users/") + value + "/Desktop/ks6addin.msf";
    const passwd* account = ::getpwuid(::getuid());
    return std::string("users/") + (account && account->pw_name && *account->pw_name ? account->pw_name : "user") +
           "/Desktop/ks6addin.msf";
}

}  // namespace ks6test
