#include "record_objects/QXRO_TaskKind.h"

namespace QXRO {

// Each accessor finds its field number on its first call and keeps it.
UnicodeString AwATaskKind::Get_F_DSGN(AW::ARoObject& record) {
    static const int field = record.GetFieldNo(u"F_DSGN");
    return record.GetWString(field);
}

std::int32_t AwCEI_TaskKind::Get_F_CATEGORY(AW::ARoObject& record) {
    static const int field = record.GetFieldNo(u"F_CATEGORY");
    return record.GetInteger(field);
}

}  // namespace QXRO
