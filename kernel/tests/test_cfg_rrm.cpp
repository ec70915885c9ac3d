// RAM-monitor areas and the bus-size table.
#include "cfg_target.h"
#include "map_list.h"
#include "test_session_util.h"

namespace {

class CfgRrm : public SessionTest {};

} // namespace
