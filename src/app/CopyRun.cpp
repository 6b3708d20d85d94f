#include "app/CopyRun.h"

namespace vantrel {

void RunDisketteCopy(MainFormView&, Platform&, FileTable&, DiskSpaceInfo&) {}

}  // namespace vantrel
