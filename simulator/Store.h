// The simulator's store of tests: the instrument's identity and its markers with their
// tests, each held as the raw header and data records the instrument sends.
#pragma once

#include <string>
#include <vector>

namespace Sim {

// Texts are held as the instrument sends them: in code page 1252.
struct Identity {
    std::string model;     // up to 8 characters
    std::string serial;    // up to 8 characters
    std::string firmware;  // up to 14 characters
};

struct StoredTest {
    unsigned number = 0;  // 1..65535, sent high byte first
    std::string header;   // raw bytes
    std::string data;     // raw bytes
};

struct Marker {
    char letter = 0;
    std::string text;
    std::vector<StoredTest> tests;
};

struct Store {
    Identity identity;
    std::vector<Marker> markers;

    const Marker* FindMarker(char letter) const;
    const StoredTest* FindTest(unsigned number) const;
};

// Throws std::runtime_error naming what is wrong and where ("store: WHERE: WHAT.", a sentence); a
// text with a character that code page 1252 lacks is refused too, and so are a store without its
// identity or its markers, an identity without one of its texts, and a key that its object does
// not hold, each by the key's name. A text that is no JSON is told
// with the line and column where it goes wrong, in plain words ("store: not JSON: line 2, column 1:
// the file ends inside an object, before its closing "}".").
Store ParseStore(const std::string& jsonText);
// The same for the file at the path, named after "store: " ("store: PATH: WHERE: WHAT."); one that
// cannot be read (none there, a folder, no permission) is named with why, as "store: PATH: WHAT.".
Store LoadStore(const std::string& path);

}  // namespace Sim
