/*
 * Gives an empty value list for any test code and record.
 */
#include "instrument/import/PendingReaders.h"

CValueList ReadUndecodedFamily(const KS6::LayoutTables&, int, CharList)
{
    return {};
}
