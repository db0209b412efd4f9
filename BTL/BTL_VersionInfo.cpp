/*
 * Reads the version resource of a file into a CVersionInfo record. The block is loaded whole, its
 * first translation entry names the string table to search, and a list of keys and member pointers
 * carries each text into its field. Once the block is allocated, a failure raised on the way ends
 * in one handler, which replaces whatever was filled so far with fallback texts.
 */
#include "BTL/BTL_VersionInfo.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "BTL/BTL_CU_Utilities.h"
#include "platform/rtl/DateUtils.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Version.h"

namespace {

// FileName and Number stay as they are, so the record still tells which file was asked for.
void FillFallbacks(BTL::CVersionInfo& info) {
    info.OriginalFilename = info.InternalName = info.Autor = info.FileDescription = UnicodeString();
    info.FileVersion = info.Builder = info.Unused = info.ProductName = info.ProductVersion = UnicodeString();
    // DateToStr follows the process's date format, so this text varies with the settings.
    info.Dateidatum = DateToStr(EncodeDate(1900, 1, 1));
    info.CompanyName = info.LegalCopyright = info.LegalTrademarks = u"Torvane";
    info.Comments = u"No Versioninfo available!";
}

}  // namespace

bool ReadFileVersionInfo(const UnicodeString& fileName, BTL::CVersionInfo& info) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &handle);
    if (size == 0) return false;
    // From here on the record is changed, even if a later step returns false.
    info.Number = 0;
    info.FileName = fileName;

    std::vector<char> block;
    try {
        block.resize(size);
    } catch (const std::bad_alloc&) {
        // Without memory for the block the user gets a message, and the text fields keep their old
        // content; no fallbacks are filled in.
        MessageBoxW(nullptr, u"Failed to retrieve file version info", nullptr, MB_OK);
        return false;
    }
    try {
        if (!GetFileVersionInfoW(fileName.c_str(), handle, size, block.data()))
            throw std::runtime_error("version block unreadable");
        void* value = nullptr;
        UINT length = 0;
        // The root query is only a test, as the second query overwrites its value. A translation
        // entry is two 16-bit words, hence the minimum of 4 bytes.
        if (!VerQueryValueA(block.data(), "\\", &value, &length) ||
            !VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
            throw std::runtime_error("no translation");
        const WORD* translation = static_cast<const WORD*>(value);
        char prefix[40];
        // The words 0x0407 and 0x04E4 give \StringFileInfo\040704E4\, which is 25 characters and
        // the terminator.
        std::snprintf(prefix, sizeof(prefix), "\\StringFileInfo\\%.4X%.4X\\", unsigned(translation[0]),
                      unsigned(translation[1]));

        struct Field {
            const char* key;
            UnicodeString BTL::CVersionInfo::*member;
            bool doubleAmpersands;
        };
        static const Field kFields[] = {
            {"ProductName", &BTL::CVersionInfo::ProductName, true},
            {"OriginalFilename", &BTL::CVersionInfo::OriginalFilename, false},
            {"InternalName", &BTL::CVersionInfo::InternalName, false},
            {"Autor", &BTL::CVersionInfo::Autor, false},
            {"FileVersion", &BTL::CVersionInfo::FileVersion, false},
            {"Dateidatum", &BTL::CVersionInfo::Dateidatum, false},
            {"Builder", &BTL::CVersionInfo::Builder, false},
            {"FileDescription", &BTL::CVersionInfo::FileDescription, false},
            {"LegalCopyright", &BTL::CVersionInfo::LegalCopyright, true},
            {"CompanyName", &BTL::CVersionInfo::CompanyName, true},
            {"ProductVersion", &BTL::CVersionInfo::ProductVersion, false},
            {"LegalTrademarks", &BTL::CVersionInfo::LegalTrademarks, true},
            {"Comments", &BTL::CVersionInfo::Comments, true},
        };
        for (const Field& field : kFields) {
            const std::string key = std::string(prefix) + field.key;
            // A key the block lacks leaves an empty text; the trademarks say so instead.
            UnicodeString text;
            // The value points into the block, so the text has to be copied out before the block
            // goes.
            if (VerQueryValueA(block.data(), key.c_str(), &value, &length))
                text = UnicodeString(AnsiString(static_cast<const char*>(value)));
            else if (field.member == &BTL::CVersionInfo::LegalTrademarks)
                text = u"Not available!";
            info.*field.member = field.doubleAmpersands ? DoubleAmpersands(text) : text;
        }
        return true;
    } catch (const std::exception&) {
        FillFallbacks(info);
        return false;
    }
}
