// What the session needs from the run control and the simulator link
// before they are built: both answer success.
#include "ocdr_session.h"

int32_t simlink_open() {
    return 0;
}

int ocdr_session_resume() {
    return 1;
}
