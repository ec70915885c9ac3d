# Sourced by build.sh and fuzz-replay.sh from the clone's root. Compiles go
# through ccache when it is installed (see CMakeLists.txt), its cache in the
# user's cache folder. Paths are hashed relative to the clone, so a fresh
# clone elsewhere on the machine reuses what an earlier one compiled; the
# precompiled headers need the two sloppiness keys to be cached at all.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
