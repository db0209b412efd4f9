#include "host/HomeFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/HostWords.h"
#include "platform/win32/Environment.h"
#include "platform/win32/FilePaths.h"

namespace QMHost {

namespace fs = std::filesystem;

std::string DefaultHomeFolder() {
    const std::string data = Win32::XdgDataHome();
    return data.empty() ? std::string() : data + "/qmhost";
}

std::string HomeFolderPath(const std::string& home, std::ostream& errors) {
    // An empty name would lay the folders out wherever qmhost was started.
    if (home.empty()) {
        errors << "qmhost: " << Say("the data folder (--home) has no name", "der Datenordner (--home) hat keinen Namen")
               << '\n';
        return {};
    }
    std::error_code error;
    const fs::path root = fs::absolute(home, error);
    if (error) {
        errors << "qmhost: " << Say("cannot make the data folder ", "der Datenordner ") << home
               << Say("", " lässt sich nicht anlegen") << ": " << SystemReason(error) << '\n';
        return {};
    }
    return root.string();
}

std::string PrepareHomeFolder(const std::string& home, std::ostream& errors) {
    const std::string absolute = HomeFolderPath(home, errors);
    if (absolute.empty()) return {};
    const fs::path root(absolute);
    std::error_code error;
    // The user's desktop on drive C: (C:\users\<login>\Desktop), where the about box leaves
    // its support package.
    std::string desktop = Win32::UserProfileFolder().ToUtf8().substr(3) + "\\Desktop";
    std::replace(desktop.begin(), desktop.end(), '\\', '/');
    // The add-in derives its folders from the program's place: Application.ini in
    // <root>\ProgramData\Product\, the user data in the folder that file names.
    for (const std::string& sub :
         {std::string("Bin"), std::string("AddIns"), std::string("Database"), std::string("Log"),
          std::string("ProgramData/Product"), std::string("UserData"), desktop}) {
        fs::create_directories(root / sub, error);
        if (error) {
            errors << "qmhost: " << Say("cannot make ", "der Ordner ") << (root / sub).string()
                   << Say("", " lässt sich nicht anlegen") << ": " << SystemReason(error) << '\n';
            return {};
        }
    }
    const fs::path appIni = root / "ProgramData/Product/Application.ini";
    if (!fs::exists(appIni)) {
        std::ofstream ini(appIni, std::ios::binary);
        ini << "[Application]\r\nUserDataPath=C:\\UserData\\\r\n";
        if (!ini) {
            errors << "qmhost: " << Say("cannot write ", "die Datei ") << appIni.string()
                   << Say("", " lässt sich nicht schreiben") << '\n';
            return {};
        }
    }
    return root.string();
}

bool InstallAddInData(const std::string& preparedHome, const std::string& addInLibrary, std::ostream& errors) {
    // Beside the library, and where each folder goes: the add-in finds its data and documents in
    // its own folder, the framework's and base library's texts in the host's IDS folder.
    static const struct {
        const char* beside;
        const char* target;
    } kFolders[] = {{"Data", "AddIns/Data"}, {"Docs", "AddIns/Docs"}, {"IDS", "ProgramData/IDS"}};
    for (const auto& folder : kFolders) {
        const fs::path source = fs::path(addInLibrary).parent_path() / folder.beside;
        std::error_code error;
        if (!fs::is_directory(source, error)) continue;
        const fs::path target = fs::path(preparedHome) / folder.target;
        fs::create_directories(target, error);
        if (!error) fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (error) {
            errors << "qmhost: "
                   << Say("cannot copy the add-in's files to ", "die Dateien des AddIns lassen sich nicht nach ")
                   << target.string() << Say("", " kopieren") << ": " << SystemReason(error) << '\n';
            return false;
        }
    }
    return true;
}

std::string HostLogPath(const std::string& preparedHome) {
    return (fs::path(preparedHome) / "Log/qmhost.log").string();
}

std::string HostProgramPath(const std::string& preparedHome) {
    return (fs::path(preparedHome) / "Bin/qmhost.exe").string();
}

}  // namespace QMHost
