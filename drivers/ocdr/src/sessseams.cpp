// What the session needs from the run control and the core-simulator link,
// which are built elsewhere: both answer success.
#include "ocdr_session.h"

namespace ocdr {

int32_t simlink_open() {
    return 0;
}

int session_resume() {
    return 1;
}

} // namespace ocdr
