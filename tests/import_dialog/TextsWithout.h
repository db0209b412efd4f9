// The add-in's texts without some of them: a copy of its texts file lacking the texts of the ids
// given, which the add-in's text table reads until the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "measurements/KS6_Texts.h"
#include "platform/win32/FilePaths.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace ks6test {

class CTextsWithout {
public:
    explicit CTextsWithout(std::initializer_list<const char*> ids) {
        const char kFile[] = "Data/AddIn_KESTA_6XX_VELTRONA_German.ids";
        std::string texts = FileBytes(std::string(KS6_BINARY_DIR) + "/" + kFile);
        for (const char* id : ids) {
            const std::size_t at = texts.find(std::string("\n") + id + "=");
            if (at == std::string::npos) continue;
            texts.erase(at + 1, texts.find('\n', at + 1) - at);
        }
        std::filesystem::create_directories(folder_.Path() / "Data");
        std::ofstream(folder_.Path() / kFile, std::ios::binary) << texts;
        KS6::Testing::ResetAddInTexts();
        KS6::SetIDSFolder(Win32::WindowsPath(folder_.Native()) + u"\\", false);
    }
    ~CTextsWithout() { KS6::Testing::ResetAddInTexts(); }
    CTextsWithout(const CTextsWithout&) = delete;
    CTextsWithout& operator=(const CTextsWithout&) = delete;

private:
    TempFolder folder_{"ks6-texts-"};
};

}  // namespace ks6test
