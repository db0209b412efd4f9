/*
 * Serves German message texts by code from one function-local table; the read-only text keeps a %s
 * placeholder for the ini file's name, which Get leaves unformatted.
 */
#include "BTL/UTL_Messages.h"

namespace UTL {

const char* XMsg::Get(EXStrings code) {
    static GStringMap<EXStrings> table = [] {
        GStringMap<EXStrings> map;
        map.Add(xsInternalError, "Ein interner Fehler ist aufgetreten.\nBitte wenden Sie sich an den Hersteller.\n");
        map.Add(xsIniReadOnly,
                "Die Ini-Datei \n'%s'\nist schreibgesch\xFCtzt.\n"
                "Entfernen Sie bitte den Schreibschutz, damit die Daten gespeichert werden k\xF6nnen.");
        return map;
    }();
    return table.Get(code);
}

}  // namespace UTL
