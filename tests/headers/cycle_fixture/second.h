// Fixture of the include-cycle check (tests/headers): includes first.h,
// which includes this header back.
#pragma once
#include "tests/headers/cycle_fixture/first.h"
