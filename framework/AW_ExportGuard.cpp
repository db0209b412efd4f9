#include "framework/AW_ExportGuard.h"

#include <iostream>

#include "platform/rtl/SysUtils.h"

namespace AW {

void ReportExportFailure(const char* key) {
    // Called inside a catch handler: the current exception is the one to report.
    try {
        throw;
    } catch (const Sysutils::Exception& e) {
        std::cerr << "ks6addin: " << key << " failed: " << e.Message.ToUtf8() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "ks6addin: " << key << " failed: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "ks6addin: " << key << " failed with an unknown exception\n";
    }
}

}  // namespace AW
