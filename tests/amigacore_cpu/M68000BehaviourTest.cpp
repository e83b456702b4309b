#include "amigacore/cpu/M68000.h"

#include <gtest/gtest.h>
