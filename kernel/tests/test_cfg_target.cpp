// Target settings: what reaches the driver for clocks, internal memory
// sizes, the internal-RAM relocation, the security ID and the SoC items.
#include "cfg_target.h"
#include "map_list.h"
#include "test_session_util.h"

namespace {

class CfgTarget : public SessionTest {};

} // namespace
