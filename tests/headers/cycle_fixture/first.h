// Fixture of the include-cycle check (tests/headers): includes second.h,
// which includes this header back.
#pragma once
#include "tests/headers/cycle_fixture/second.h"
