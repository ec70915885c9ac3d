// What the session needs from the simulator link before it is built: the
// plug-in counts as loaded.
#include "ocdr_session.h"

int32_t simlink_open() {
    return 0;
}
