// The database import after the dialog: the facility question and the writer of facility, tree,
// structure records and test report, all in one transaction on the dialog's database link.
#include "import_dialog/U_ks6_mfilter.h"

// Nothing is written yet: the node list holds what the user kept (CollectIncludeFlags gives each
// entry its flag, the node texts their type tags).
void TDLG_MFilter::WriteDatabaseImport(CNodeList) {}
