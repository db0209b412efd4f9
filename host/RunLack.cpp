#include "host/RunLack.h"

#include <algorithm>
#include <charconv>

#include "platform/posix/MemoryLimit.h"

namespace QMHost {

CFixedLine& CFixedLine::operator<<(std::string_view part) noexcept {
    const std::size_t taken = std::min(part.size(), fText.size() - fSize);
    std::copy_n(part.data(), taken, fText.data() + fSize);
    fSize += taken;
    return *this;
}

CFixedLine& CFixedLine::operator<<(long long number) noexcept {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, std::size_t(end - digits));
}

CFixedLine RunLackLine(bool german) noexcept {
    const auto say = [german](std::string_view english, std::string_view inGerman) {
        return german ? inGerman : english;
    };
    const Posix::CMemoryLimitFigures limit = Posix::MemoryLimitFigures();
    CFixedLine line;
    line << say("qmhost: no memory was left for qmhost as it ran",
                "qmhost: für qmhost war kein Arbeitsspeicher mehr frei, während qmhost lief");
    if (!limit.option)
        return line << say(", so it stopped; close other programs and start qmhost again.",
                           "; qmhost hat deshalb abgebrochen. Beenden Sie andere Programme, und starten Sie qmhost "
                           "erneut.");
    line << say(": this process may take at most ", ": Dieser Prozess darf höchstens ") << limit.kib
         << say(" KiB of memory (ulimit ", " KiB Arbeitsspeicher belegen (ulimit ") << limit.option
         << say("). qmhost stopped; ", "). qmhost hat deshalb abgebrochen. ");
    if (limit.raisedKib == 0)
        return line << say(
                   "the shell that started it cannot raise the limit (its hard limit is as low), so start "
                   "qmhost from a shell with a higher limit.",
                   "Die Shell, die qmhost gestartet hat, kann die Grenze nicht erhöhen (ihre harte Grenze ist "
                   "ebenso niedrig); starten Sie qmhost deshalb aus einer Shell mit einer höheren Grenze.");
    line << say("raise the limit in the shell that starts it, e.g. with \"ulimit ",
                "Erhöhen Sie die Grenze in der Shell, die qmhost startet, etwa mit „ulimit ")
         << limit.option << " ";
    if (limit.raisedKib == Posix::CMemoryLimitFigures::kUnlimited)
        line << "unlimited";
    else
        line << limit.raisedKib;
    return line << say("\", and start qmhost again.", "“, und starten Sie qmhost erneut.");
}

}  // namespace QMHost
