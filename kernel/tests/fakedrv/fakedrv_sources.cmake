# The fake driver's sources, for the test build and the fuzz build alike.
set(MVX_FAKEDRV_SOURCES fakedrv.cpp fake_exec.cpp fakecond.cpp faketrc.cpp fake_trcclear.cpp
  fakeboard2.cpp)
