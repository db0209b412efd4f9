/*
 * Keeps one process-wide table of host calls chosen to fail, keyed by class and method name.
 * ReadFault only parses a choice; ArmFault enters it in the table. CountHostCall looks up the same
 * two names, matched exactly, and throws when the count reaches the chosen call.
 */
#include "host/FaultSwitch.h"

#include <map>
#include <utility>

#include "host/HostWords.h"
#include "platform/rtl/SysUtils.h"

namespace QMHost {
namespace {

struct CArmed {
    int nth = 0;
    int calls = 0;
};

std::map<std::pair<std::string, std::string>, CArmed>& Armed() {
    static std::map<std::pair<std::string, std::string>, CArmed> armed;
    return armed;
}

}  // namespace

void ArmFault(const std::string& hostClass, const std::string& method, int nth) {
    // Arming the same pair again replaces its entry and restarts the count.
    Armed()[{hostClass, method}] = {nth, 0};
}

bool ReadFault(const std::string& text, CFault& fault) {
    const std::size_t dot = text.find('.');
    const std::size_t colon = text.find(':', dot == std::string::npos ? 0 : dot);
    // Neither name may be empty: in "A.:2" the dot is at 1 and the colon at 2, so 2 >= 2 refuses
    // it.
    if (dot == std::string::npos || dot == 0 || dot + 1 >= std::min(colon, text.size())) return false;
    int nth = 1;
    if (colon != std::string::npos) {
        const std::string number = text.substr(colon + 1);
        // At most nine digits, so std::stoi cannot overflow a 32-bit int and throw.
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
            return false;
        nth = std::stoi(number);
        if (nth < 1) return false;
    }
    fault = {text.substr(0, dot), text.substr(dot + 1, (colon == std::string::npos ? text.size() : colon) - dot - 1),
             nth};
    return true;
}

void DisarmFaults() { Armed().clear(); }

void CountHostCall(const char* hostClass, const char* method) {
    if (Armed().empty()) return;
    auto found = Armed().find({hostClass, method});
    if (found == Armed().end()) return;
    // The count runs on past nth: with nth 2, the second call throws and the third goes through.
    if (++found->second.calls != found->second.nth) return;
    // The add-in may show the message in a box of its own: in the user's language, naming the call
    // that failed; the line that tells the failure says that it failed.
    throw Sysutils::Exception(u"qmhost: " + UnicodeString::FromUtf8(hostClass) + u"." +
                              UnicodeString::FromUtf8(method) + UnicodeString::FromUtf8(Say(" (call ", " (Aufruf ")) +
                              IntToStr(found->second.nth) +
                              UnicodeString::FromUtf8(Say(", fault switch).", ", Fehlerschalter).")));
}

}  // namespace QMHost
