// The folder of the XWA/XWD test files that xwfixgen makes in the build.
#pragma once
#define XW_FIXTURE_DIR MVX_BUILD_AT("drivers/ocd/xwfix")
