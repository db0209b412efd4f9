// Numbered-text files: every text of a fixed id table, through the cached table and one by one.
#include "BTL/BTL_IDS.h"
#include "tests/fuzz/FuzzScratch.h"
#include "tests/fuzz/FuzzTarget.h"

KS6_FUZZ_TARGET(numbered_texts) {
    static const int ids[] = {0, 1, 2, 14, 100, 4711, 999999999, -1};
    const UnicodeString file = fuzz::Scratch::Get().Win("ids/Fuzz_German.ids");
    fuzz::Scratch::Write(file, data, size);
    try {
        BTL::AIDSFile texts(0, file, ids);
        for (int n = 0; ids[n] != -1; ++n) {
            texts.Get(n);
            texts.Get(n, u"default");
        }
    } catch (const Sysutils::Exception&) {
    }
    return 0;
}
