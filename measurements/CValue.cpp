/*
 * Resets a parameter or a value by assigning a default-constructed one.
 */
#include "measurements/CValue.h"

void ResetParameter(CParameter& parameter) { parameter = CParameter(); }

void CValue::Reset() { *this = CValue(); }
