// The event model on the program in process over a private hwsim.
#include <gtest/gtest.h>
