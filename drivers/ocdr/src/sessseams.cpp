// What the session needs from the run control, which is built elsewhere:
// it answers success.
#include "ocdr_session.h"

namespace ocdr {

int session_resume() {
    return 1;
}

} // namespace ocdr
