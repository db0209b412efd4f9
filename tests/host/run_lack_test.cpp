// Memory that runs out where no step of qmhost catches it is told all the same, in a line put together
// without taking memory, in the words of every lack of memory qmhost tells.
#include <gtest/gtest.h>

#include <string>

#include "host/RunLack.h"
#include "tests/common/MemoryLimitSet.h"

namespace {

using Limit = Posix::CMemoryLimitFigures;

// Under no limit, one the shell may raise and one it may not, each language. Before, the German line
// read "als es lief".
TEST(RunLack, NoMemoryWhereNoStepCaughtItIsToldWithTheLimit) {
    const struct {
        Limit limit;
        bool german;
        const char* said;
    } cases[] = {
        {{},
         false,
         "qmhost: no memory was left for qmhost as it ran, so it stopped; close other programs and start qmhost "
         "again."},
        {{"-v", 20000, Limit::kUnlimited},
         false,
         "qmhost: no memory was left for qmhost as it ran: this process may take at most 20000 KiB of memory (ulimit "
         "-v). qmhost stopped; raise the limit in the shell that starts it, e.g. with \"ulimit -v unlimited\", and "
         "start qmhost again."},
        {{"-d", 20000, 40000},
         true,
         "qmhost: für qmhost war kein Arbeitsspeicher mehr frei, während qmhost lief: Dieser Prozess darf höchstens "
         "20000 KiB Arbeitsspeicher belegen (ulimit -d). qmhost hat deshalb abgebrochen. Erhöhen Sie die Grenze in "
         "der Shell, die qmhost startet, etwa mit „ulimit -d 40000“, und starten Sie qmhost erneut."},
        {{"-v", 20000, 0},
         false,
         "qmhost: no memory was left for qmhost as it ran: this process may take at most 20000 KiB of memory (ulimit "
         "-v). qmhost stopped; the shell that started it cannot raise the limit, as its hard limit is no higher, so "
         "start qmhost from a shell with a higher limit."},
        {{"-v", 20000, 0},
         true,
         "qmhost: für qmhost war kein Arbeitsspeicher mehr frei, während qmhost lief: Dieser Prozess darf höchstens "
         "20000 KiB Arbeitsspeicher belegen (ulimit -v). qmhost hat deshalb abgebrochen. Die Shell, die qmhost "
         "gestartet hat, kann die Grenze nicht erhöhen (ihre harte Grenze ist ebenso niedrig); starten Sie qmhost "
         "deshalb aus einer Shell mit einer höheren Grenze."},
        {{},
         true,
         "qmhost: für qmhost war kein Arbeitsspeicher mehr frei, während qmhost lief; qmhost hat deshalb abgebrochen. "
         "Beenden Sie andere Programme, und starten Sie qmhost erneut."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const MemoryLimitSet limit(c.limit);
        EXPECT_EQ(QMHost::RunLackLine(c.german).Text(), c.said);
    }
}

}  // namespace
